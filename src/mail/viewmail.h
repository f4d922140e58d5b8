#pragma once
// The message viewer: a window of its own per opened message, with its header fields, carbon-copy and blind-copy
// recipients, attached files, page and a toolbar (Previous, Next, Reply, Reply to all, Forward, Print, Delete).
// Any number can be open; each reads through a database connection of its own and is freed when closed.
//
// A viewer moves through the e-mail page's message list: it remembers its message by key and finds it again in
// the list as the list is now (another folder, a search or a reload may have rebuilt it); while the list does not
// hold it, Previous, Next and Delete are disabled. It shows its own copy of the message's files (a folder under
// temp/ removed when it closes), so a later preview changes nothing of what it shows.
//
// Form15, made at start-up and never shown, takes the translated captions; the windows are new viewers.

#include "app/formbase.h"
#include "mail/mailpage.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

class AddressList;
class DbConnection;
class MessageView;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QToolButton;

class TForm15 : public QWidget, public FormBase {
    Q_OBJECT
public:
    explicit TForm15(QWidget *parent = nullptr);
    ~TForm15() override;

    // Form15's creation: the copies that earlier runs left under temp/ are removed.
    void FormCreate() override;
    void applyTranslation() override;

    // Opens a viewer window, named "viewmailform" + its window handle, on the message the page shows now (its
    // preview has written it). Null when the page shows none.
    static TForm15 *openViewer(MailPage *page);

    // The key of the message shown; 0 once its list entry was deleted with no message left to show.
    qint64 shownKey() const { return m_key; }

    QWidget *BCPanel1;
    QToolButton *SpeedButton5, *SpeedButton6;                // Previous, Next
    QToolButton *SpeedButton1, *SpeedButton2, *SpeedButton3; // Reply, Reply to all, Forward
    QToolButton *SpeedButton4, *SpeedButton7;                // Print, Delete
    QLabel *Label1, *Label2, *Label3, *Label11, *Label4,
        *Label5;                               // "From:", "To:", "CC:", "BCC:", "Subject:", "Sent at:"
    QLabel *Label7, *Label8, *Label9, *Label6; // sender, recipient, subject, date
    QLabel *Label10;                           // hidden: the key
    QLabel *Label12;                           // hidden: the charset
    AddressList *ListView2, *ListView3;        // carbon and blind copies
    AddressList *ListView1;                    // attached files
    QMenu *PopupMenu1;
    QAction *MenuItem1, *MenuItem2; // Open, Save
    QComboBox *ComboBox1;
    MessageView *GeckoBrowser1;

    void SpeedButton5Click(); // Previous
    void SpeedButton6Click(); // Next
    void SpeedButton7Click(); // Delete
    void SpeedButton4Click(); // Print
    void SpeedButton1Click(); // Reply
    void SpeedButton2Click(); // Reply to all
    void SpeedButton3Click(); // Forward
    void MenuItem1Click();
    void MenuItem2Click();
    void ComboBox1Change(int index);
    // Opens the editor on the shown message in a mode (1 reply, 2 reply to all, 3 forward) with the viewer's own
    // fields and files.
    void OpenMessageEditor(int mode);
    // The attached files' list from these paths (of the viewer's copy), captioned with their stored names.
    void FillAttachmentList(const QStringList &paths);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    // Shows the message of m_key, which the page's preview shows now.
    void LoadWindow();
    // The page's entry row of the shown message; -1 when the list does not hold it.
    int rememberedRow() const;
    void updateButtons();
    // No message left: empty fields and page, every command off.
    void showNothing();
    bool copyShownFiles(QString *error);
    void fillAddressList(AddressList *list, QLabel *caption, const QString &lines);
    void arrangeAttachments();
    QString connectionName() const;

    QPointer<MailPage> m_page;
    std::unique_ptr<DbConnection> m_connection;
    std::unique_ptr<QTemporaryDir> m_files; // the copy of the shown message's files
    qint64 m_key = 0;
    QString m_folder;          // FOLDER of the shown row
    QStringList m_shown;       // the files the page may load
    QStringList m_storedNames; // FILENAME of the attached files, in ListView1's order
    bool m_html = false;
};

extern TForm15 *Form15;
