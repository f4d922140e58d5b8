#pragma once
// The contact editor: one window per opened contact (a new one, a new one for a call's number, or a stored
// one), each with its own database connection, made after the hidden instance created at start-up.

#include "app/formbase.h"
#include "calendar/celebrations.h"
#include "contacts/pendingchanges.h"
#include "data/database.h"
#include "data/dataset.h"

#include <QDialog>
#include <QHash>
#include <QList>

#include <functional>
#include <memory>
#include <utility>

namespace L10n {
enum class Key : unsigned short;
}
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class TForm3 : public QDialog, public FormBase {
    Q_OBJECT
public:
    // What an opening asks for (the request of the main window's PopupMenu10 Tag).
    enum Request { NewContact = 0, NewContactForCall = -1 }; // a positive request is the key to edit

    explicit TForm3(QWidget *parent = nullptr);
    ~TForm3() override;

    // The start-up instance only applies the captions; a window made by openEditor also connects.
    void FormCreate() override;
    void applyTranslation() override;

    // Makes an editor window after the start-up instance (Form3), names it "contactform" + its window handle,
    // shows it and loads it for the request; callNumber is the call's number for NewContactForCall. The
    // window frees itself when closed. A failure to connect or load is reported and no window stays open.
    static TForm3 *openEditor(int request, const QString &callNumber = QString());

    void OKButtonClick();
    void CancelButtonClick();

    // 0 while the contact is new, 1 once it is a stored one (the Tag of BitBtn1).
    int mode() const;
    // The stored contact's key; 0 for a new contact.
    qint64 contactKey() const { return m_key; }
    QString connectionName() const { return m_connection.name(); }
    int request() const { return m_request; }

    // Changes collected while the window is open and stored by OK (filled by the category and attachment
    // commands); emptied when the window is shown.
    PendingCategoryList PendingCategoryChanges;
    PendingAttachmentList PendingAttachmentChanges;

    // Steps of OK after the contact row, in this order; each runs inside the save's transaction on this
    // window's connection with the contact's key and throws DbError on failure.
    void runPendingCategoryChanges(qint64 key);
    void runPendingAttachmentChanges(qint64 key);
    void saveCelebrations(qint64 key);

    // Personal celebrations: Clear of the birthday, the anniversary and the name day; an emptied date edit
    // unticks its Remind box.
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void DBEdit30Change();
    void DBEdit31Change();
    // The name-day picker: the list opened from namedays.txt and closed, its header's sort, a chosen row.
    void MyRollOut1Expand();
    void MyRollOut1Collapse();
    void VirtualStringTree1HeaderClick(int column);
    void VirtualStringTree1Click(QTreeWidgetItem *item);
    bool nameDayListOpen() const;
    const Celebrations::NameDayChoice &nameDay() const { return m_nameDay; }
    const Celebrations::HeaderOrder &nameDayOrder() const { return m_nameDayOrder; }
    // Set by the name day's Clear: the save removes a stored name day.
    bool NameDayCleared() const { return m_nameDay.cleared(); }

    // The Appointments page: RANDEV open while the page shows; the list filled again in one batch; New, Open
    // (also a double click and the popup's default item), Print, and deleting the selected rows or their
    // whole series.
    void TabSheet4Show();
    void TabSheet4Hide();
    void RefreshContactAppointments();
    void BitBtn5Click();
    void BitBtn7Click();
    void BitBtn8Click();
    void MenuItem10Click();
    void MenuItem12Click();
    void DeleteSelectedAppointments();
    void DeleteSelectedSeries();

    // The window's datasets, all on its own connection.
    std::unique_ptr<Dataset> EPAFES, FILES, FILESCONT, RANDEV, Query1;

    // Top of the window
    QLabel *Label1;
    QLineEdit *nameEdit; // ONOMA
    QTabWidget *PageControl1;
    QWidget *TabSheet1, *TabSheet2, *TabSheet7, *TabSheet3, *TabSheet4, *TabSheet5, *TabSheet6;
    QLabel *Label39;                // the call's number for a contact made for a call, else "Label39"
    QPushButton *BitBtn1, *BitBtn2; // OK, Cancel

    // Beside the pages: categories and picture
    QLabel *Label22;
    QListWidget *CheckListBox1;
    QPushButton *BitBtn3, *BitBtn4;
    QLabel *Image3;
    QPushButton *BitBtn10;

    // Personal celebrations
    QLabel *DividerBevel3, *Label17, *Label18, *Label19;
    QLineEdit *DBEdit30, *DBEdit31;           // BIRTHDAY, ANNIVERSARY: empty, or a date in the short format
    QToolButton *SpeedButton5, *SpeedButton6; // calendars
    QToolButton *SpeedButton2, *SpeedButton3, *SpeedButton4; // Clear
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3;            // Remind
    QWidget *MyRollOut1;
    QPushButton *MyRollOut1Button; // the name-day button
    QTreeWidget *VirtualStringTree1;
    QListWidget *ListBox2;

    // Notes page
    QTreeWidget *ListView5;
    QPushButton *BitBtn11, *BitBtn12, *BitBtn13, *BitBtn17;
    // Photos page
    QListWidget *ListView1;
    QLabel *Image1;
    QToolButton *SpeedButton1;
    QPushButton *BitBtn20, *BitBtn21, *BitBtn22, *BitBtn9;
    QPlainTextEdit *Memo4;
    // Appointments page
    QTreeWidget *ListView3;
    QPushButton *BitBtn5, *BitBtn7, *BitBtn8;
    QToolButton *MenuButton3;
    QAction *MenuItem10, *MenuItem12; // delete: the selected rows, their whole series
    QMenu *PopupMenu1;
    QAction *PopupMenu1Open, *PopupMenu1New, *PopupMenu1DeleteSelected, *PopupMenu1DeleteSeries;
    // Files page
    QTreeWidget *ListView2;
    QPushButton *BitBtn6, *BitBtn15, *BitBtn16, *BitBtn14;
    QPlainTextEdit *Memo2;

    // ---- categories, photos, files and notes (epafi_files.cpp) ----
    void CheckListBox1ItemClick(QListWidgetItem *item);
    void BitBtn3Click(); // new category
    void BitBtn4Click(); // delete the highlighted category
    void TabSheet3Show(); // Photos
    void TabSheet5Show(); // Files
    void TabSheet7Show(); // Notes
    void SpeedButton1Click(); // insert photos
    void ListView1Click();    // show the selected photo
    void BitBtn20Click();     // photo comments
    void BitBtn21Click();     // open the photo
    void BitBtn22Click();     // delete photos
    void BitBtn9Click();      // set as picture
    void BitBtn10Click();     // delete picture
    void BitBtn6Click();      // attach files (the dialog, then OpenDialog1Close)
    void OpenDialog1Close(const QStringList &files);
    void BitBtn15Click(); // open the file
    void BitBtn16Click(); // file comments
    void BitBtn14Click(); // delete files
    void BitBtn12Click(); // new note
    void BitBtn11Click(); // note from a template
    void BitBtn17Click(); // open the note
    void BitBtn13Click(); // delete notes
    void RefreshNoteList();

    // The list items carry these: the stored FILES key (0 while only pending), the pending add entry's id, the
    // comments (photos; the file list keeps them in its hidden column too).
    static constexpr int FileKeyRole = Qt::UserRole;
    static constexpr int PendingIdRole = Qt::UserRole + 1;
    static constexpr int CommentsRole = Qt::UserRole + 2;

    // The data-aware edits by EPAFES column (the name edit and the two dates included).
    const QHash<QString, QLineEdit *> &fieldEdits() const { return m_edits; }
    QLineEdit *fieldEdit(const QString &column) const { return m_edits.value(column); }

    // The contact's photo key shown in the picture box (PIC_AA); null when none was ever set.
    QVariant PicAa;

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void buildWindow();
    QWidget *buildBusinessPage();
    QWidget *buildHomePage();
    QWidget *buildNotesPage();
    QWidget *buildPhotosPage();
    QWidget *buildAppointmentsPage();
    QWidget *buildFilesPage();
    QWidget *buildInternetPage();
    QWidget *buildSideColumn();
    QWidget *buildCelebrations();
    QLineEdit *addEdit(const QString &column);
    // A text from the string table: set now and again at every language switch.
    void translated(L10n::Key key, std::function<void(const QString &)> apply);
    void translatedLabel(QLabel *label, L10n::Key key);
    void pickDate(QLineEdit *edit);
    void connectCelebrations();
    void connectAppointments();
    void showNameDayCaption();
    QList<qint64> selectedAppointmentKeys() const;
    QList<QTreeWidgetItem *> readAppointments(qint64 afterKey) const;
    void readMoreAppointments();
    void appointmentsDeleted(const QList<qint64> &keys, bool allFound);
    void showAppointmentEditor();

    void FormShow();
    void copyFrom(const TForm3 &original);
    void load(int request, const QString &callNumber);
    void loadNew(const QString &callNumber);
    void loadStored(qint64 key);
    void fillCategories(const QStringList &ticked);
    void clearLists();
    void showPicture(const QVariant &picAa);
    void setMode(int mode);
    [[nodiscard]] QVariantMap columnValues() const;
    void refreshMainWindow();
    // epafi_files.cpp
    void connectAttachmentCommands();
    void rebuildCategories();
    void fillAttachmentPage(QWidget *page);
    void addPhotoItem(const QImage &thumbnail, const QString &name, const QString &comments, qint64 key, int pendingId);
    void addFileItem(const QDateTime &created, const QString &name, const QString &comments, qint64 key,
                     int pendingId, bool atTop);
    void openStored(qint64 key, const QString &name);
    bool editComments(QString *comments, const QString &fileShown);
    bool refuseNoteForNewContact();
    void openNoteEditor(int tag, qint64 key, const QString &templatePath);
    bool eventFilter(QObject *watched, QEvent *event) override;

    DbConnection m_connection;
    QHash<QString, QLineEdit *> m_edits;
    QList<std::pair<L10n::Key, std::function<void(const QString &)>>> m_texts;
    int m_request = 0;
    qint64 m_key = 0;
    bool m_isCopy = false;
    Celebrations::NameDayChoice m_nameDay;
    Celebrations::HeaderOrder m_nameDayOrder;
    // The appointments list is read a page at a time, in key order, as it is scrolled to.
    qint64 m_lastAppointmentKey = 0;
    bool m_appointmentsAtEnd = true;
};

extern TForm3 *Form3;
