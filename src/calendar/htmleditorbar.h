#pragma once
// The formatting toolbar of the HTML editors: the appointment editor and the message editor each hold one
// (as their Panel1) and it drives their own browser. Every control sends one command of the editing page.

#include "calendar/editorcommand.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QComboBox;
class QToolButton;
class HtmlEditorView;

class HtmlEditorBar : public QWidget {
    Q_OBJECT
public:
    // The two editors differ in the names of the font and size boxes (ComboBox9/ComboBox10 in the
    // appointment editor, ComboBox1/ComboBox2 in the message editor) and in "Insert image" (SpeedButton14),
    // which only the message editor has.
    enum class Kind { Appointment, Message };

    explicit HtmlEditorBar(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    QComboBox *fontBox() const { return m_fontBox; }
    QComboBox *sizeBox() const { return m_sizeBox; }
    // The button SpeedButton<number>, or null when this bar has none of that number.
    QToolButton *button(int number) const;
    QColor textColour() const { return m_textColour; }
    QColor markingColour() const { return m_markingColour; }

    // Fills the font box with the screen's font families and selects the second one, sending nothing. The
    // window calls it each time it is shown.
    void fillFontBox();
    // Hands every command of this bar to `view`.
    void bindTo(HtmlEditorView *view);
    // Replaces each hint: `lookup` gets a control's object name and its English hint and returns the text.
    void applyHints(const std::function<QString(const QString &objectName, const QString &english)> &lookup);
    // The hints of the string table's current language (one set of texts serves both editors).
    void applyTranslation();

    // The questions the bar asks, replaceable (tests answer them). Defaults are the system's dialogs.
    // The link address, asked under "Create Link"; empty when cancelled.
    std::function<QString()> askLinkAddress;
    // A colour, starting from the current one; an invalid colour when cancelled.
    std::function<QColor(const QColor &current)> askColour;
    // A picture file; empty when cancelled.
    std::function<QString()> askPictureFile;

signals:
    void commandRequested(const EditorCommand &command);
    // "Insert image" chose this picture (the message editor keeps the path for storing the message).
    void pictureInserted(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QToolButton *addButton(int number, int glyph, const QString &hint);
    void send(const QString &name);
    void send(const QString &name, const QString &value);
    void stepSize(int step);
    void chooseColour(bool marking);
    void insertLink();
    void insertPicture();
    void paintColourButtons();

    Kind m_kind;
    QList<QWidget *> m_groups;
    QComboBox *m_fontBox = nullptr;
    QComboBox *m_sizeBox = nullptr;
    QToolButton *m_textColourButton = nullptr;
    QToolButton *m_markingColourButton = nullptr;
    QColor m_textColour = Qt::black;
    QColor m_markingColour = Qt::yellow;
};
