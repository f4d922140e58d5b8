// The e-mail page's search field: a line with a button at its end, holding "Search in " + the folder's name in
// grey while it is not used; its button searches the chosen folder (every folder from the root) and, once the list
// shows the results, clears the search.
#include "mail/mailpage.h"

#include "app/localization.h"
#include "app/pictures.h"
#include "data/database.h"
#include "mail/messagelistmodel.h"
#include "platform/prompts.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Grey for the placeholder text only; a focused field and the cleared field are drawn black.
const QColor placeholderColor(180, 180, 180);

void setTextColor(QLineEdit *edit, const QColor &color) {
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, color);
    edit->setPalette(palette);
}

// Any text that contains "Search in", in any case, counts as the placeholder: focusing the field
// clears it, and the button will not search for it.
bool isPlaceholder(const QString &text) {
    return text.contains(QLatin1String("Search in"), Qt::CaseInsensitive);
}

} // namespace

void MailPage::buildSearch() {
    EditButton1 = new QLineEdit(this);
    EditButton1->setObjectName(QStringLiteral("EditButton1"));
    EditButton1->setMinimumWidth(220);
    EditButton1Button = EditButton1->addAction(Pictures::icon(QStringLiteral("search")), QLineEdit::TrailingPosition);
    EditButton1Button->setObjectName(QStringLiteral("EditButton1Button"));
    EditButton1Button->setToolTip(L10n::str(L10n::Key::pagecontrol1tabsheet4editbutton1hint));
    connect(EditButton1Button, &QAction::triggered, this, &MailPage::EditButton1ButtonClick);
    // Return is routed through the key handler, which then runs the same path as a click on the
    // button.
    connect(EditButton1, &QLineEdit::returnPressed, this, [this] { EditButton1KeyDown(Qt::Key_Return); });
    // The filter below turns focus in and focus out on this field into the handlers that remove
    // and restore the placeholder.
    EditButton1->installEventFilter(this);
}

bool MailPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == EditButton1) {
        if (event->type() == QEvent::FocusIn)
            EditButton1Enter();
        else if (event->type() == QEvent::FocusOut)
            EditButton1Exit();
    }
    // Events are only observed, never consumed, so the line edit still gets its focus handling.
    return QWidget::eventFilter(watched, event);
}

void MailPage::showSearchPlaceholder() {
    EditButton1->setText(QStringLiteral("Search in ") + chosenFolder());
    setTextColor(EditButton1, placeholderColor);
}

// Only the placeholder is removed on focus; a typed search stays. The colour turns black in either
// case.
void MailPage::EditButton1Enter() {
    if (isPlaceholder(EditButton1->text()))
        EditButton1->clear();
    setTextColor(EditButton1, Qt::black);
}

void MailPage::EditButton1Exit() {
    if (EditButton1->text().isEmpty())
        showSearchPlaceholder();
}

void MailPage::EditButton1KeyDown(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        EditButton1ButtonClick();
}

// EditButton1Tag picks the mode. With tag 0, real text starts a search; empty or placeholder text
// returns without doing anything. With tag 1 (results shown), any click clears the search, even
// when new text was typed, and reloads the plain folder.
void MailPage::EditButton1ButtonClick() {
    const QString text = EditButton1->text();
    MessageQuery::Selection selection;
    selection.folder = chosenFolder();
    if (!text.isEmpty() && !isPlaceholder(text) && EditButton1Tag == 0) {
        // The root searches every folder; the text is matched as it stands, upper-cased on both sides.
        selection.allFolders = TreeView1->currentItem() == TreeView1->topLevelItem(0);
        selection.search = text;
    } else if (EditButton1Tag != 1) {
        return;
    }
    // When the reload fails, the tag, the icon and the field all stay as they were.
    if (!reloadList(selection, messages->sort()))
        return;
    SelectFirstMessage();
    // The selection's search text tells which way the click went: a search switches the button to
    // "clear", while a clear empties the field and draws it black.
    const bool searching = !selection.search.isEmpty();
    setSearchButton(searching);
    if (!searching) {
        EditButton1->clear();
        setTextColor(EditButton1, Qt::black);
    }
}

// The tag always moves together with the icon and tooltip: 1 with the clear icon, 0 with the
// search icon.
void MailPage::setSearchButton(bool searching) {
    EditButton1Tag = searching ? 1 : 0;
    EditButton1Button->setIcon(Pictures::icon(searching ? QStringLiteral("clear") : QStringLiteral("search")));
    EditButton1Button->setToolTip(L10n::str(searching ? L10n::Key::pagecontrol1tabsheet4editbutton1hint_clear
                                                      : L10n::Key::pagecontrol1tabsheet4editbutton1hint));
}

// The placeholder is only put back into a field without focus; a field the user is typing in is
// left as it is.
void MailPage::resetSearch() {
    setSearchButton(false);
    if (!EditButton1->hasFocus())
        showSearchPlaceholder();
}
