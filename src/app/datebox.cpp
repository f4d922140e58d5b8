/*
 * Sets up the date box, and makes a box's half-typed text count on demand, for one box or every
 * box of a window.
 */
#include "app/datebox.h"

#include "platform/dates.h"

DateBox::DateBox(QWidget *parent) : QDateEdit(parent) {
    setCalendarPopup(true);
    setDisplayFormat(Dates::shortDateFormat());
    setKeyboardTracking(false);
}

void DateBox::finishTyping() {
    interpretText();
}

void DateBox::finishTypingIn(QWidget *window) {
    for (DateBox *box : window->findChildren<DateBox *>())
        box->finishTyping();
}
