#pragma once
// The message editor: a window per message being written, opened in one of five modes (a new message, a
// reply, a reply to all, a forward, a stored message opened again), in which the user picks the sending
// account, enters recipients, writes the subject and the body (HTML in the editing page or plain text),
// attaches files, and stores the message in Drafts (Save) or queues it in Outgoing (Send).
//
// Each window keeps its own account: the box shows it and Save and Send store with it, whatever another
// window or the main window picks meanwhile.

#include "app/formbase.h"
#include "mail/accountstore.h"
#include "mail/messagestore.h"

#include <QByteArray>
#include <QList>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class HtmlEditorBar;
class HtmlEditorView;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QRadioButton;
class QToolButton;
class QPushButton;

// A list of small items laid out by TForm12::ArrangeAddressItems: the recipient lists and the attachments (the
// editor's and the viewer's).
class AddressList : public QListWidget {
    Q_OBJECT
public:
    using QListView::setPositionForIndex;
    using QListWidget::QListWidget;
    // Each item's icon drawn left of its name on the item's one line, as a list of small icons shows them (the
    // icon view would put the name under the icon, half outside the item).
    void showIconsBeside();
};

// The message an editor is opened on (reply, reply to all, forward, a stored message again) as its opener
// shows it: the main window's from its message list and preview, the viewer's from its labels; the rest from
// the stored row. The opener has written the message into temp/ (PreviewFiles::write) before opening.
struct MessageSource {
    qint64 msgaa = 0;
    QString sender;
    QString subject;
    QString sent; // the date as the opener shows it
    QString to, cc, bcc;
    QString folder;
    QString messageId;
    QString inReplyTo;
    qint64 accountAa = 0;
    QByteArray charset;    // of the shown message's HTML part
    QString scratchFolder; // the shown message's files as temp/ lays them out (inline, attachments/)
    struct File {
        QString storedName;
        QString scratchPath;
        bool isInline = false;
    };
    QList<File> files; // in the order of the rows

    // The stored row MSGAA, its files at the scratch paths the preview writes them to; `sent` as the opener
    // shows the date (empty: IMEROM in the short-date long-time form), `charset` that of the shown HTML part.
    // The sender and subject are the row's; an opener that shows others sets them. Throws DbError; no row
    // gives msgaa 0.
    static MessageSource read(const QString &connectionName, qint64 msgaa, const QString &sent = QString(),
                              const QByteArray &charset = QByteArray());
};

class TForm12 : public QWidget, public FormBase {
    Q_OBJECT
public:
    explicit TForm12(QWidget *parent = nullptr);
    ~TForm12() override;

    void FormCreate() override;
    void applyTranslation() override;

    // Opens a window in a mode: 0 with `address` (may be empty); 1 to 4 on `source`. Null when nothing opened.
    static TForm12 *OpenMessageEditor(int mode, const QString &address, const MessageSource *source);

    int mode() const;
    const MailAccount &account() const { return m_account; }
    // The program's priority value shared by every editor: 0 unknown, 1 low, 2 normal, 3 high.
    static int priority();
    static void resetPriority();

    // Handlers by the form's names.
    void FormShow();
    void AddRecipient(AddressList *list);
    void FillAttachmentList();
    void SpeedButton4Click(); // Send
    void SpeedButton7Click(); // Save
    void SpeedButton3Click(); // Attach files
    void BitBtn1Click();      // Insert from Contacts
    void RadioButton1Change();
    void RadioButton2Change();
    void ComboBox4Change();
    void MenuItem1Click(); // Open attachment
    void MenuItem2Click(); // Remove attachments
    void removeRecipients(AddressList *list);
    void showRow(int row, bool shown); // 0 CC, 1 BCC, 2 Attachments
    // Lays a recipient or attachment list out as the main window's ArrangeAddressItems does.
    static void ArrangeAddressItems(AddressList *list, int reason);

    // Busy while Send or Save waits for the page's document.
    bool isStoring() const { return m_storing; }

    // The questions the window asks, replaceable (tests answer them).
    std::function<QStringList()> askFilesToAttach;

    QToolButton *SpeedButton4, *SpeedButton7, *SpeedButton3, *SpeedButton1, *SpeedButton2;
    QComboBox *ComboBox4;
    QToolButton *MenuButton1;
    QMenu *PopupMenu3;
    QAction *MenuItem4, *MenuItem5, *MenuItem6;
    QRadioButton *RadioButton1, *RadioButton2;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6;
    QLineEdit *Edit1, *Edit2;
    QPushButton *BitBtn1, *BitBtn3, *BitBtn4, *BitBtn5;
    QListWidget *LB;
    AddressList *ListView2, *ListView3, *ListView4; // To, CC, BCC
    AddressList *ListView1;                         // attachments
    QLabel *Label11;                                // "Attachments:"
    QAction *MenuItem1, *MenuItem2; // Open, Remove (attachments); each recipient list has its own Remove
    HtmlEditorBar *Panel1;
    HtmlEditorView *GeckoBrowser1;
    QPlainTextEdit *Memo1;
    QLabel *Label7, *Label8, *Label9, *Label10; // MSGAA, FLDR, MSGID, INREPLYTO
    QStringList ListBox1;                       // attachment paths, beside ListView1's items
    QStringList ListBox2;                       // recent addresses
    QStringList ListBox3;                       // inline image paths
    QStringList OpenDialog1Files;               // the files chosen to attach
    int RadioButton2Tag = 0;                    // 1: select HTML without converting; 2: convert txtfile.htm as it is

protected:
    // A message changed since it was opened or last stored is not thrown away unasked: the user saves it to
    // Drafts, discards it or goes back to it. A window without changes closes at once.
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    void reset();
    void fillAccounts();
    void openNew(const QString &address);
    void openOn(int mode, const MessageSource &source);
    void prepareHtmlBody(int mode, const MessageSource &source);
    void preparePlainBody(int mode, const MessageSource &source);
    void showBrowser();
    void showMemo();
    void addRecent(const QString &text);
    void updateSuggestions();
    void takeSuggestion();
    // The add buttons and Enter: Edit1's text remembered among the recent addresses, then added to the list.
    void addTypedRecipient(AddressList *list);
    // The text added to the list as it stands (the openers' recipients are not remembered).
    void addRecipientTo(AddressList *list, const QString &text);
    // Save or Send; a Save asked for by the closing question closes the window once it has stored.
    void store(bool send, bool thenClose = false);
    // `shown` is the body as the window still shows it (for the HTML body, before its images were renamed).
    void finishStore(bool send, bool thenClose, WrittenMessage::Body body, const QByteArray &bytes,
                     const QByteArray &shown);
    void setStoring(bool storing);
    QString folderName(bool send) const;
    QString mainConnection() const;

    // What the closing question compares: the message as the window shows it.
    struct Content {
        QStringList to, cc, bcc, attachments, images;
        QString subject;
        qint64 account = 0;
        bool priorityHigh = false, priorityLow = false;
        bool plain = false;
        std::optional<QByteArray> body; // the memo's text or the page's document; none while not known

        bool operator==(const Content &) const = default;
    };
    // Everything but the body.
    Content fields() const;
    // The body as the window shows it now (the page's document comes later on the main thread).
    void takeBody(const std::function<void(const std::optional<QByteArray> &body)> &done);
    // The message as opened or last stored: the fields at once, the body once the page has shown it.
    void rememberStored(const std::optional<QByteArray> &body);
    void askBeforeClosing();
    void closeWithoutAsking();

    MailAccount m_account;
    QList<MailAccount> m_accounts;
    QList<TakenOverFile> m_takenOver;
    QString m_sourceFolder; // the source's files as the opener wrote them (temp/ or the viewer's copy)
    bool m_storing = false;
    bool m_switching = false;
    bool m_recentReadable = true; // an unreadable file is never written over with less
    Content m_stored;             // the message as opened or last stored
    bool m_openedBodyPending = true; // the first page the window loads shows the body it was opened with
    bool m_closeDecided = false;     // the next close goes through
    bool m_closeAsked = false;       // a closing check waits for the page's document
};

extern TForm12 *Form12;
