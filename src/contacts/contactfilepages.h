#pragma once
// The contacts page's "Files", "Photos" and "Notes" pages of the current contact (TabSheet7, TabSheet9 and
// TabSheet5 of the details' PageControl2): every change is stored at once on the main connection. Each list item
// carries its FILES key, so every command acts on the row that was chosen, also among rows of one name.

#include <QObject>
#include <functional>
#include <QString>
#include <QStringList>

class ContactDetails;
class MainData;
class MessageView;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QWidget;

class ContactFilePages : public QObject {
    Q_OBJECT
public:
    // Builds the pages into the details' tab pages and registers their fills with it.
    explicit ContactFilePages(ContactDetails *details);
    void setData(MainData *data) { m_data = data; }
    void applyTranslation();

    // Page fills (the page shown when a contact becomes current, and when the page is shown).
    void TabSheet7Show(); // Files
    void TabSheet9Show(); // Photos
    void TabSheet5Show(); // Notes

    // Files
    void BitBtn6Click(); // "Attach file": the dialog, then OpenDialog1Close
    void OpenDialog1Close(const QStringList &files);
    void BitBtn15Click(); // open
    void BitBtn16Click(); // edit comments
    void BitBtn14Click(); // delete (asks)
    // Photos
    void SpeedButton2Click(); // insert
    void ListView2Click();    // show the selected photo in Image1
    void BitBtn21Click();     // open
    void BitBtn20Click();     // edit comments
    void BitBtn22Click();     // delete (asks)
    void BitBtn18Click();     // set as the contact's picture
    // Notes
    void ListView5Click(); // show the selected note
    void BitBtn1Click();   // new note
    void BitBtn4Click();   // note from a template
    void BitBtn3Click();   // open the note in an editor window
    void BitBtn2Click();   // delete the selected notes (asks nothing)
    void SelectFirstNote();

    QTreeWidget *ListView3; // Files: Created, FileName, hidden Comments
    QPushButton *BitBtn6, *BitBtn14, *BitBtn15, *BitBtn16;
    QMenu *PopupMenu5;
    QPlainTextEdit *Memo1;
    QListWidget *ListView2; // Photos: 100 x 100 thumbnails
    QFrame *Bevel1;
    QLabel *Image1;
    QToolButton *SpeedButton2;
    QPushButton *BitBtn18, *BitBtn20, *BitBtn21, *BitBtn22;
    QPlainTextEdit *Memo4;
    QTreeWidget *ListView5; // Notes: Created, Subject, hidden AA
    MessageView *GeckoBrowser2;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildFiles(QWidget *page);
    void buildPhotos(QWidget *page);
    void buildNotes(QWidget *page);
    qint64 contact() const;
    QString connection() const;
    void editStoredComments(qint64 key, const QString &name, const QString &comments,
                            const std::function<void(const QString &)> &shown);
    void deleteStored(const QList<qint64> &keys);
    void showHint(QWidget *page, QWidget *viewport, QPlainTextEdit *memo, const QPoint &at, const QString *comments);

    ContactDetails *m_details;
    MainData *m_data = nullptr;
    bool m_storing = false; // a command of these pages stores: it keeps its list in step itself
};
