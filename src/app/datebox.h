#pragma once
// The date box of the editors: the system's short date format (with a four-digit year) and a calendar pop-up,
// in which a date being typed counts once it is complete. Its dateChanged comes when the box is left, Enter is
// pressed, an arrow steps it or the pop-up picks a day, never at each key: the first "1" of "11" is no date the
// user meant, and a window that checks a date against another must not refuse it half typed.

#include <QDateEdit>

class DateBox : public QDateEdit {
    Q_OBJECT
public:
    explicit DateBox(QWidget *parent = nullptr);

    // Takes the text being typed as if the box were left: dateChanged comes now when the date changed. For a
    // command that reads the dates while a box may still have the focus (its buttons take none).
    void finishTyping();
    // finishTyping() for every date box of `window`.
    static void finishTypingIn(QWidget *window);
};
