/*
 * Builds and drives the program's main window: a header of menu and page buttons, four stacked
 * pages, a menu bar and a status bar. Every menu entry has a twin in a header drop-down menu that
 * calls the same handler, and the two entries' check marks are kept equal. FormCreate, run after
 * construction, opens the database and its data sets, copies stored settings into the check marks,
 * restores column layouts and the language, and then starts the background threads. Closing either
 * hides the window or saves the layouts and waits for a deletion thread. The destructor clears the
 * threads' hooks and saves the window properties.
 */
#include "app/addr.h"
#include "mail/accountstore.h"

#include "app/About.h"
#include "app/localization.h"
#include "contacts/contactlist.h"
#include "calendar/randevu.h"
#include "app/backups.h"
#include "app/gradbutton.h"
#include "app/headerdropdown.h"
#include "app/layoutstore.h"
#include "app/pictures.h"
#include "app/startup.h"
#include "app/storedproperties.h"
#include "app/version.h"
#include "calendar/calc_namedays.h"
#include "calendar/namedays.h"
#include "calendar/calendarpage.h"
#include "calls/callspage.h"
#include "calls/melvaro_main.h"
#include "calls/callsoptions.h"
#include "contacts/contactspage.h"
#include "contacts/importdata.h"
#include "data/maindata.h"
#include "mail/checkmail.h"
#include "mail/delemails.h"
#include "mail/mailaccounts.h"
#include "mail/mailpage.h"
#include "mail/prepare_empty_trash.h"
#include "mail/sendmailmsg.h"
#include "platform/appsettings.h"
#include "platform/autostart.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/shell.h"
#include "platform/threads.h"

#include <QActionGroup>
#include <QApplication>
#include <QCalendarWidget>
#include <QGroupBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDateEdit>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QMenuBar>
#include <QMutex>
#include <QVBoxLayout>

#include <algorithm>

// This is the main window's single instance, reached from the other forms; it stays null until it
// is created elsewhere.
TForm2 *Form2 = nullptr;

namespace {

// This is the fill of the page buttons that are not in front, which draw a white caption on it.
const QColor backColor(255, 0, 0);

// Adds a menu entry and gives it an object name by which it can be found.
QAction *addItem(QMenu *menu, const QString &name, const QString &caption)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    return a;
}

// Copies the main entry's caption and whether it can be checked, but not its check state;
// FormCreate sets the states of both.
QAction *twinOf(QMenu *menu, QAction *main, const QString &name)
{
    QAction *a = addItem(menu, name, main->text());
    a->setCheckable(main->isCheckable());
    return a;
}

} // namespace

// The header is built before the menus because buildMenus attaches the drop-down menus to the
// header's buttons. The Contacts page button is chosen last, so the window opens on that page.
TForm2::TForm2(QWidget *parent) : QMainWindow(parent), m_data(std::make_unique<MainData>())
{
    setObjectName(QStringLiteral("Form2"));
    setMinimumSize(1032, 660);
    setWindowIcon(Pictures::programIcon());
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);

    PageControl1 = new QStackedWidget(central);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    callsPage = new CallsPage(PageControl1);
    calendarPage = new CalendarPage(PageControl1);
    mailPage = new MailPage(PageControl1);
    contactsPage = new ContactsPage(PageControl1);
    PageControl1->insertWidget(CallsPageIndex, callsPage);
    PageControl1->insertWidget(AppointmentsPageIndex, calendarPage);
    PageControl1->insertWidget(EmailPageIndex, mailPage);
    PageControl1->insertWidget(ContactsPageIndex, contactsPage);

    buildHeader();
    layout->addWidget(BCPanel1);
    layout->addWidget(PageControl1, 1);
    buildMenus();
    buildStatusBar();
    wireContactOpeners();
    wireDeletionThreads();

    Timer4 = new QTimer(this);
    Timer4->setObjectName(QStringLiteral("Timer4"));
    // The timer is only configured here, with a one-minute interval; it is not started in the
    // constructor.
    Timer4->setInterval(60000);
    buildReminders();
    wireMailCommands();

    choosePage(GradButton22);
}

TForm2::~TForm2()
{
    // The threads' hooks call into this window: a run that begins later must not take them. A name-day run
    // under way calls back too: let it end while the window still exists.
    TMyThread6::setHooks({});
    TMyThread2::setHooks({});
    TMyThread3::setHooks({});
    TMyThread4::setHooks({});
    TMyThread5::setHooks({});
    // The clean-up threads are stopped before the properties are saved, and a name-day thread
    // still running gets up to ten seconds to finish while events are served.
    stopCleanUpThreads();
    if (NameDaysThread)
        Threads::joinServingEvents(NameDaysThread, 10000);
    // Nobody is left to tell: a failure here was told at the close before, or is the Data > Exit's.
    FileError notSaved;
    if (!storeProperties(&notSaved))
        qWarning("%s", qPrintable(notSaved.text()));
}

// Writes nothing and reports success while the properties were never restored, so a window that
// was never shown does not overwrite the stored layout with its defaults.
bool TForm2::storeProperties(FileError *error)
{
    return !m_propertiesRestored ||
           StoredProperties::save(this, LayoutStore::layoutFilePath(), StoredProperties::mainWindowProperties(), error);
}

// The stored properties are restored only on the first show. The contacts and calendar pages then
// update themselves from the restored values.
void TForm2::showEvent(QShowEvent *event)
{
    if (!m_propertiesRestored) {
        m_propertiesRestored = true;
        StoredProperties::restore(this, LayoutStore::layoutFilePath(), StoredProperties::mainWindowProperties());
        contactsPage->syncFromRestoredProperties();
        calendarPage->syncFromRestoredProperties();
    }
    QMainWindow::showEvent(event);
}

void TForm2::buildHeader()
{
    BCPanel1 = new QWidget(this);
    BCPanel1->setObjectName(QStringLiteral("BCPanel1"));
    BCPanel1->setFixedHeight(68);
    BCPanel1->setAutoFillBackground(true);
    BCPanel1->setStyleSheet(QStringLiteral(
        "#BCPanel1 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f6f9, stop:1 #d4dbe4); }"));

    // Builds the Data, Settings and Help buttons, 56 by 52 pixels each, which open drop-down
    // menus.
    auto makeMenuButton = [this](const QString &name, const QString &caption) {
        auto *b = new StyledMenuButton(caption, BCPanel1);
        b->setObjectName(name);
        b->setFixedSize(56, 52);
        b->setProperty("Tag", 0);
        return b;
    };
    BCButton1 = makeMenuButton(QStringLiteral("BCButton1"), QStringLiteral("Data"));
    BCButton2 = makeMenuButton(QStringLiteral("BCButton2"), QStringLiteral("Settings"));
    BCButton3 = makeMenuButton(QStringLiteral("BCButton3"), QStringLiteral("Help"));
    BCButton1->setImages(Pictures::icon(QStringLiteral("data")), Pictures::icon(QStringLiteral("data_hover")));
    BCButton2->setImages(Pictures::icon(QStringLiteral("settings")), Pictures::icon(QStringLiteral("settings_hover")));
    BCButton3->setImages(Pictures::icon(QStringLiteral("help")), Pictures::icon(QStringLiteral("help_hover")));

    GradButton1 = new GradButton(QStringLiteral("Create"), BCPanel1);
    GradButton1->setObjectName(QStringLiteral("GradButton1"));
    GradButton1->setBaseColor(QColor(0, 96, 170));
    GradButton1->setCaptionColor(Qt::white);
    GradButton1->setDropDownMark(true);
    GradButton1->setIcon(Pictures::icon(QStringLiteral("create")));
    GradButton1->setIconSize(QSize(16, 16));
    GradButton1->setFixedSize(100, 30);
    GradButton1->setProperty("Tag", 0);

    auto makePageButton = [this](const QString &name, const QString &caption, const QString &picture) {
        auto *b = new GradButton(caption, BCPanel1);
        b->setObjectName(name);
        b->setIcon(Pictures::icon(picture));
        b->setIconSize(QSize(16, 16));
        b->setFixedWidth(132);
        // A page button switches pages as soon as the mouse is pressed, not on release.
        connect(b, &GradButton::mousePressed, this, [this, b] { choosePage(b); });
        return b;
    };
    GradButton22 = makePageButton(QStringLiteral("GradButton22"), QStringLiteral("Contacts"), QStringLiteral("contacts"));
    GradButton23 = makePageButton(QStringLiteral("GradButton23"), QStringLiteral("Calls"), QStringLiteral("calls"));
    GradButton24 = makePageButton(QStringLiteral("GradButton24"), QStringLiteral("Appointm./Tasks"), QStringLiteral("calendar"));
    GradButton25 = makePageButton(QStringLiteral("GradButton25"), QStringLiteral("E-mail"), QStringLiteral("email"));

    Label33 = new QLabel(QStringLiteral("       Today is a Name-day of:"), BCPanel1);
    Label33->setObjectName(QStringLiteral("Label33"));
    Label33->setTextFormat(Qt::PlainText);
    // The names can be many: the label takes the room the buttons leave and never pushes them over each other.
    Label33->setWordWrap(true);
    // The minimum width of 1 together with the Expanding policy lets the label shrink to whatever
    // width the buttons leave, while staying at least 36 pixels high.
    Label33->setMinimumSize(1, 36);
    Label33->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    Image2 = new QLabel(BCPanel1);
    Image2->setObjectName(QStringLiteral("Image2"));

    auto *row = new QHBoxLayout(BCPanel1);
    row->setContentsMargins(6, 4, 6, 0);
    row->addWidget(BCButton1, 0, Qt::AlignTop);
    row->addWidget(BCButton2, 0, Qt::AlignTop);
    row->addWidget(BCButton3, 0, Qt::AlignTop);
    row->addSpacing(12);
    row->addWidget(GradButton1, 0, Qt::AlignVCenter);
    row->addSpacing(16);
    // The page buttons are aligned to the bottom, so the taller front button, 37 pixels against
    // 33, rises above the others like a tab.
    for (GradButton *b : {GradButton22, GradButton23, GradButton24, GradButton25})
        row->addWidget(b, 0, Qt::AlignBottom);
    row->addSpacing(12);
    row->addWidget(Label33, 1, Qt::AlignVCenter);
    row->addWidget(Image2, 0, Qt::AlignVCenter);
}

// Builds the menu bar and the header drop-down menus, then connects each entry and its twin to the
// same handler.
void TForm2::buildMenus()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    QMenu *dataMenu = MainMenu1->addMenu(QStringLiteral("Data"));
    dataMenu->setObjectName(QStringLiteral("MenuItem1"));
    QMenu *create = dataMenu->addMenu(QStringLiteral("Create"));
    create->setObjectName(QStringLiteral("MenuItem12"));
    MenuItem13 = addItem(create, QStringLiteral("MenuItem13"), QStringLiteral("Appointment"));
    MenuItem14 = addItem(create, QStringLiteral("MenuItem14"), QStringLiteral("Task"));
    MenuItem15 = addItem(create, QStringLiteral("MenuItem15"), QStringLiteral("Contact"));
    MenuItem24 = addItem(create, QStringLiteral("MenuItem24"), QStringLiteral("E-mail"));
    MenuItem51 = addItem(dataMenu, QStringLiteral("MenuItem51"), QStringLiteral("Import contacts"));
    MenuItem9 = addItem(dataMenu, QStringLiteral("MenuItem9"), QStringLiteral("BackUp"));
    dataMenu->addSeparator();
    MenuItem26 = addItem(dataMenu, QStringLiteral("MenuItem26"), QStringLiteral("Exit"));

    QMenu *settings = MainMenu1->addMenu(QStringLiteral("Settings"));
    settings->setObjectName(QStringLiteral("MenuItem3"));
    MenuItem4 = addItem(settings, QStringLiteral("MenuItem4"), QStringLiteral("Start application with Windows"));
    MenuItem90 = addItem(settings, QStringLiteral("MenuItem90"), QStringLiteral("Check for new version when program starts"));
    MenuItem101 = addItem(settings, QStringLiteral("MenuItem101"), QStringLiteral("Show widget on Desktop when program starts"));
    for (QAction *a : {MenuItem4, MenuItem90, MenuItem101})
        a->setCheckable(true);
    QMenu *language = settings->addMenu(QStringLiteral("Language"));
    language->setObjectName(QStringLiteral("MenuItem52"));
    MenuItem53 = addItem(language, QStringLiteral("MenuItem53"), QStringLiteral("English"));
    MenuItem54 = addItem(language, QStringLiteral("MenuItem54"), QStringLiteral("Greek"));
    MenuItem55 = addItem(language, QStringLiteral("MenuItem55"), QStringLiteral("Russian"));
    // An action group is exclusive by default, so only one language entry can be checked at a
    // time.
    auto *languages = new QActionGroup(this);
    for (QAction *a : {MenuItem53, MenuItem54, MenuItem55}) {
        a->setCheckable(true);
        languages->addAction(a);
    }
    MenuItem56 = addItem(settings, QStringLiteral("MenuItem56"), QStringLiteral("E-mail accounts"));
    MenuItem57 = addItem(settings, QStringLiteral("MenuItem57"), QStringLiteral("Calls options"));

    QMenu *help = MainMenu1->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("MenuItem6"));
    MenuItem7 = addItem(help, QStringLiteral("MenuItem7"), QStringLiteral("Using Melvaro"));
    MenuItem8 = addItem(help, QStringLiteral("MenuItem8"), QStringLiteral("About..."));

    // The header's drop-down menus share the main menu's handlers.
    data_menu = new QMenu(this);
    data_menu->setObjectName(QStringLiteral("data_menu"));
    QAction *importTwin = addItem(data_menu, QStringLiteral("data_menuImportContacts"), QStringLiteral("Import contacts"));
    QAction *backupTwin = addItem(data_menu, QStringLiteral("data_menuBackUps"), QStringLiteral("BackUps"));
    settings_menu = new QMenu(this);
    settings_menu->setObjectName(QStringLiteral("settings_menu"));
    MenuItem58 = twinOf(settings_menu, MenuItem4, QStringLiteral("MenuItem58"));
    MenuItem59 = twinOf(settings_menu, MenuItem90, QStringLiteral("MenuItem59"));
    MenuItem102 = twinOf(settings_menu, MenuItem101, QStringLiteral("MenuItem102"));
    // Only the twin's capitalisation differs from its main entry.
    MenuItem102->setText(QStringLiteral("Show Widget on Desktop when program starts"));
    QMenu *languageTwin = settings_menu->addMenu(QStringLiteral("Language"));
    languageTwin->setObjectName(QStringLiteral("MenuItem60"));
    MenuItem61 = twinOf(languageTwin, MenuItem53, QStringLiteral("MenuItem61"));
    MenuItem62 = twinOf(languageTwin, MenuItem54, QStringLiteral("MenuItem62"));
    MenuItem96 = twinOf(languageTwin, MenuItem55, QStringLiteral("MenuItem96"));
    // The twin language entries have their own exclusive group, because an action belongs to at
    // most one group.
    auto *languageTwins = new QActionGroup(this);
    for (QAction *a : {MenuItem61, MenuItem62, MenuItem96})
        languageTwins->addAction(a);
    QAction *accountsTwin = addItem(settings_menu, QStringLiteral("settings_menuAccounts"), QStringLiteral("E-mail accounts"));
    QAction *callsTwin = addItem(settings_menu, QStringLiteral("settings_menuCallsOptions"), QStringLiteral("Calls options"));
    help_menu = new QMenu(this);
    help_menu->setObjectName(QStringLiteral("help_menu"));
    QAction *helpTwin = addItem(help_menu, QStringLiteral("help_menuUsing"), QStringLiteral("Using Melvaro"));
    QAction *aboutTwin = addItem(help_menu, QStringLiteral("help_menuAbout"), QStringLiteral("About..."));
    PopupMenu4 = new QMenu(this);
    PopupMenu4->setObjectName(QStringLiteral("PopupMenu4"));
    QAction *appTwin = addItem(PopupMenu4, QStringLiteral("PopupMenu4Appointment"), QStringLiteral("Appointment"));
    QAction *taskTwin = addItem(PopupMenu4, QStringLiteral("PopupMenu4Task"), QStringLiteral("Task"));
    QAction *contactTwin = addItem(PopupMenu4, QStringLiteral("PopupMenu4Contact"), QStringLiteral("Contact"));
    QAction *mailTwin = addItem(PopupMenu4, QStringLiteral("PopupMenu4Email"), QStringLiteral("E-mail"));

    // Connects an entry's triggered signal to a handler of this window.
    auto on = [this](QAction *a, void (TForm2::*handler)()) { connect(a, &QAction::triggered, this, handler); };
    on(MenuItem13, &TForm2::MenuItem13Click);
    on(appTwin, &TForm2::MenuItem13Click);
    on(MenuItem14, &TForm2::MenuItem14Click);
    on(taskTwin, &TForm2::MenuItem14Click);
    // Both Contact entries open the contact editor through the Create button's handler.
    on(MenuItem15, &TForm2::GradButton2Click);
    on(contactTwin, &TForm2::GradButton2Click);
    on(MenuItem24, &TForm2::MenuItem24Click);
    on(mailTwin, &TForm2::MenuItem24Click);
    on(MenuItem51, &TForm2::MenuItem51Click);
    on(importTwin, &TForm2::MenuItem51Click);
    on(MenuItem9, &TForm2::MenuItem9Click);
    on(backupTwin, &TForm2::MenuItem9Click);
    on(MenuItem26, &TForm2::MenuItem26Click);
    on(MenuItem4, &TForm2::MenuItem4Click);
    on(MenuItem58, &TForm2::MenuItem4Click);
    on(MenuItem90, &TForm2::MenuItem90Click);
    on(MenuItem59, &TForm2::MenuItem90Click);
    on(MenuItem101, &TForm2::MenuItem101Click);
    on(MenuItem102, &TForm2::MenuItem101Click);
    on(MenuItem53, &TForm2::MenuItem53Click);
    on(MenuItem61, &TForm2::MenuItem53Click);
    on(MenuItem54, &TForm2::MenuItem54Click);
    on(MenuItem62, &TForm2::MenuItem54Click);
    on(MenuItem55, &TForm2::MenuItem55Click);
    on(MenuItem96, &TForm2::MenuItem55Click);
    on(MenuItem56, &TForm2::MenuItem56Click);
    on(accountsTwin, &TForm2::MenuItem56Click);
    on(MenuItem57, &TForm2::MenuItem57Click);
    on(callsTwin, &TForm2::MenuItem57Click);
    on(MenuItem7, &TForm2::MenuItem7Click);
    on(helpTwin, &TForm2::MenuItem7Click);
    on(MenuItem8, &TForm2::MenuItem8Click);
    on(aboutTwin, &TForm2::MenuItem8Click);

    HeaderDropDown::attach(BCButton1, data_menu, true);
    HeaderDropDown::attach(BCButton2, settings_menu, true);
    HeaderDropDown::attach(BCButton3, help_menu, true);
    HeaderDropDown::attach(GradButton1, PopupMenu4, false);
}

void TForm2::buildStatusBar()
{
    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusPanel0 = new QLabel(StatusBar1);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    // At least 350 pixels, and the bar's free width besides: a failure's status names the message and the
    // server's reply, which 350 pixels cut off. A long text never widens the window.
    StatusPanel0->setMinimumWidth(350);
    StatusPanel0->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatusPanel0->setTextFormat(Qt::PlainText);
    StatusPanel1 = new QLabel(StatusBar1);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusPanel1->setFixedWidth(60);
    // Stretch 1 gives the message panel all the free width, while the 60-pixel panel keeps its
    // size.
    StatusBar1->addWidget(StatusPanel0, 1);
    StatusBar1->addWidget(StatusPanel1);
    Panel9 = new QWidget(StatusBar1);
    Panel9->setObjectName(QStringLiteral("Panel9"));
    Panel9->setFixedSize(16, 16);
    Image6 = new QLabel(Panel9);
    Image6->setObjectName(QStringLiteral("Image6"));
    Image6->setGeometry(0, 0, 15, 15);
    Image6->setScaledContents(true);
    Image6->setPixmap(Pictures::pixmap(QStringLiteral("modem_disconnected_16")));
    Image6->setToolTip(QStringLiteral("Modem disconnected"));
    // The modem picture is a permanent widget, so it stays at the right end of the bar and
    // temporary messages do not cover it.
    StatusBar1->addPermanentWidget(Panel9);
}

// A front button is 37 pixels high, white with a black caption and no bottom border. A back button
// is 33 pixels, red with a white caption and a bottom border.
void TForm2::setPageButtonLook(GradButton *button, bool front)
{
    button->setFixedHeight(front ? 37 : 33);
    button->setBaseColor(front ? QColor(Qt::white) : backColor);
    button->setCaptionColor(front ? QColor(Qt::black) : QColor(Qt::white));
    button->setBottomBorder(!front);
}

// Gives each page button its front or back look and shows the chosen one's page. A button not in
// the list leaves every button at the back and the current page unchanged.
void TForm2::choosePage(GradButton *button)
{
    const QList<QPair<GradButton *, int>> pages{{GradButton22, ContactsPageIndex},
                                                {GradButton23, CallsPageIndex},
                                                {GradButton24, AppointmentsPageIndex},
                                                {GradButton25, EmailPageIndex}};
    for (const auto &[b, index] : pages) {
        setPageButtonLook(b, b == button);
        if (b == button)
            PageControl1->setCurrentIndex(index);
    }
}

// The window's creation: first-run copies, the database, settings, layouts, language and the threads.
void TForm2::FormCreate()
{
    setWindowTitle(AppVersion::title + QLatin1Char(' ') + AppVersion::version);
    const QStringList copies = Startup::firstRunFiles();
    for (const QString &name : copies)
        Startup::copyFirstRunFile(name);

    // The database is connected before any page or data set is opened, since all of them read from
    // it.
    m_data->connectDatabase();
    startReminders();
    MainData &d = *m_data;
    callsPage->openCalls(d);
    contactsPage->openContacts(d);
    d.MAILFOLDERS.open();
    d.MAILACCOUNTS.open();
    if (d.MAILACCOUNTS.recordCount() > 0)
        setCheckSendMailEnabled(true);
    d.MAIL_ACC_DET.open();
    // Deletion threads share this lock; closeEvent releases it only once no deletion thread is
    // left.
    DelemailsLock = std::make_unique<QMutex>();

    {
        AppSettings settings;
        // The language comes from the stored setting, with the system locale's name passed as the
        // other source.
        LangCode = Startup::langCodeFrom(settings.value(SettingsKeys::LANG), QLocale::system().name());
        const bool startup = settings.flag(SettingsKeys::STARTUP);
        const bool newVersion = settings.flag(SettingsKeys::CHK_NEW_VER);
        const bool widget = settings.flag(SettingsKeys::SHOW_WIDGET);
        // Each stored flag sets both the main entry and its twin, because twinOf copies no check
        // state.
        MenuItem4->setChecked(startup);
        MenuItem90->setChecked(newVersion);
        MenuItem101->setChecked(widget);
        MenuItem58->setChecked(startup);
        MenuItem59->setChecked(newVersion);
        MenuItem102->setChecked(widget);
    }

    restoreColumnLayouts();
    mailPage->fillFolderTree();
    perevod();
    RefreshFolderUnreadCounts();

    QAction *english = MenuItem53, *englishTwin = MenuItem61;
    // The code "el" checks Greek and "ru" checks Russian; any other code checks English. Both
    // groups get the same choice.
    if (LangCode == QLatin1String("el")) {
        MenuItem54->setChecked(true);
        MenuItem62->setChecked(true);
    } else if (LangCode == QLatin1String("ru")) {
        MenuItem55->setChecked(true);
        MenuItem96->setChecked(true);
    } else {
        english->setChecked(true);
        englishTwin->setChecked(true);
    }

    Startup::clearScratchFolder();
    TMyThread2::removeLeftSpoolFiles();

    callsPage->DateEdit1->setDate(QDate::currentDate());
    callsPage->DateEdit2->setDate(QDate::currentDate());

    // The data set is opened and closed once on a query whose key, -1, matches no row, so it keeps
    // that SQL and holds no data.
    d.EMAILS.close();
    d.EMAILS.setSql(QStringLiteral("SELECT * FROM EMAILS WHERE MSGAA=-1"));
    d.EMAILS.open();
    d.EMAILS.close();

    calendarPage->Calendar1->setSelectedDate(QDate::currentDate());
    // The date is selected first, and then the change handler runs once for today.
    Calendar1Change();

    QFont rollFont = contactsPage->SpkRollPanel3->font();
    rollFont.setBold(false);
    contactsPage->SpkRollPanel3->setFont(rollFont);

    // The default account, the row with DEFLT 1, is made current before the background threads
    // start.
    d.MAILACCOUNTS.locate(QStringLiteral("DEFLT"), 1);
    startBackgroundThreads();
}

namespace {

// Puts each stored column at its display position, the smallest position first, so that a column moved
// later does not push aside one placed before it.
void moveSectionsToPositions(QHeaderView *header, const QList<ColumnState> &columns, int firstColumn)
{
    QList<int> order;
    // Skips stored columns the header does not have, so a shorter grid ignores the extra entries.
    for (int i = firstColumn; i < columns.size() && i < header->count(); ++i)
        order << i;
    // The stable sort keeps column order for equal positions.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return columns[a].position < columns[b].position; });
    for (int i : order)
        header->moveSection(header->visualIndex(i), qBound(0, columns[i].position, header->count() - 1));
}

} // namespace

// Restores the contacts grid from its first column and the message list from column 1, leaving
// column 0 where it is. Sizes and visibility are set in both, and the message list's column menu
// marks are set to match.
void TForm2::restoreColumnLayouts()
{
    QHeaderView *grid = contactsPage->dbGrid2->horizontalHeader();
    // When the grid has no model yet, the layout is read for 0 columns.
    const int gridColumns = contactsPage->dbGrid2->model() ? contactsPage->dbGrid2->model()->columnCount() : 0;
    const QList<ColumnState> columns = LayoutStore::readGridColumns(gridColumns);
    for (int i = 0; i < columns.size(); ++i) {
        contactsPage->dbGrid2->setColumnHidden(i, !columns[i].visible);
        grid->resizeSection(i, columns[i].width);
    }
    moveSectionsToPositions(grid, columns, 0);

    QTreeView *list = mailPage->VirtualStringTree1;
    const QList<ColumnState> messages = LayoutStore::readMessageListColumns(MailPage::MessageListColumns);
    QAction *const choices[] = {mailPage->MenuItem63, mailPage->MenuItem64, mailPage->MenuItem65, mailPage->MenuItem66,
                                mailPage->MenuItem67, mailPage->MenuItem68};
    moveSectionsToPositions(list->header(), messages, 1);
    for (int i = 1; i < messages.size(); ++i) {
        list->header()->resizeSection(i, messages[i].width);
        // Column 7's visibility is never changed here.
        if (i != 7)
            list->setColumnHidden(i, !messages[i].visible);
        // Columns 1 to 6 map to the menu entries in the choices array, in order, and column 8 maps
        // to MenuItem69.
        if (i <= 6)
            choices[i - 1]->setChecked(messages[i].visible);
        if (i == 8)
            mailPage->MenuItem69->setChecked(messages[i].visible);
    }
}

// Stores each column's visibility, width and display position. Writing stops at the first failure,
// and the position of Form21 is saved only when that window exists.
bool TForm2::saveColumnLayouts(FileError *error)
{
    QHeaderView *grid = contactsPage->dbGrid2->horizontalHeader();
    QList<ColumnState> columns;
    for (int i = 0; i < grid->count(); ++i)
        columns.append({!grid->isSectionHidden(i), grid->sectionSize(i), grid->visualIndex(i)});
    QHeaderView *list = mailPage->VirtualStringTree1->header();
    QList<ColumnState> messages;
    for (int i = 0; i < list->count(); ++i)
        messages.append({!list->isSectionHidden(i), list->sectionSize(i), list->visualIndex(i)});
    return LayoutStore::writeGridColumns(columns, error) && LayoutStore::writeMessageListColumns(messages, error) &&
           (!Form21 || Form21->savePosition(error));
}

// When the twin sent the signal, its new state wins; when the main entry sent it, or nothing did,
// the main entry's state is used.
bool TForm2::syncTwins(QAction *main, QAction *twin)
{
    // The click inverted the entry it was made on; the other follows it.
    const bool on = sender() == twin ? twin->isChecked() : main->isChecked();
    main->setChecked(on);
    twin->setChecked(on);
    return on;
}

// Stores one flag, and shows a file-not-saved error when the settings cannot be written.
bool TForm2::writeFlag(const SettingsKeys::Key &key, bool on)
{
    AppSettings settings;
    if (settings.setFlag(key, on))
        return true;
    Prompts::error(L10n::fileNotSaved(settings.writeFailure()));
    return false;
}

void TForm2::toggleSetting(QAction *main, QAction *twin, const SettingsKeys::Key &key)
{
    // Both entries take the new state first, and the flag is then written.
    const bool on = syncTwins(main, twin);
    // A setting that was not stored keeps its old check mark.
    if (!writeFlag(key, on)) {
        main->setChecked(!on);
        twin->setChecked(!on);
    }
}

// The autostart entry is changed before the flag is stored. If storing fails, the entry is set
// back to the old state. After either failure both check marks go back, and they stay as set only
// when both steps succeed.
void TForm2::MenuItem4Click()
{
    const bool on = syncTwins(MenuItem4, MenuItem58);
    QString error;
    if (!Autostart::apply(on, &error)) {
        Prompts::error(error);
    } else if (!writeFlag(SettingsKeys::STARTUP, on)) {
        (void)Autostart::apply(!on, &error); // the entry follows the stored setting
    } else {
        return;
    }
    MenuItem4->setChecked(!on);
    MenuItem58->setChecked(!on);
}

void TForm2::MenuItem90Click() { toggleSetting(MenuItem90, MenuItem59, SettingsKeys::CHK_NEW_VER); }
void TForm2::MenuItem101Click() { toggleSetting(MenuItem101, MenuItem102, SettingsKeys::SHOW_WIDGET); }

void TForm2::MenuItem13Click()
{
    // A new appointment needs a current contact; without an open, non-empty list that has a
    // current row, only a message is shown.
    const ContactList &contacts = contactsPage->list();
    if (!contacts.isOpen() || contacts.recordCount() == 0 || contacts.currentRow() < 0) {
        Prompts::message(L10n::str(L10n::Key::form2popupmenu4menuitem13showmessage));
        return;
    }
    // The editor's Tag is set only when the window could be obtained.
    if (startupWindow(Form11))
        Form11->Tag = EntrySave::NewAppointment;
    OpenNewAppointmentEditor(contacts.currentKey(), contacts.textAt(contacts.currentRow(), QStringLiteral("ONOMA")));
}

void TForm2::MenuItem14Click()
{
    if (startupWindow(Form11))
        Form11->Tag = EntrySave::NewTask;
    OpenNewAppointmentEditor(0, QString());
}
void TForm2::MenuItem24Click()
{
    // The account count is read before the editor opens: a database error is shown instead, and no
    // accounts gives a message.
    int accounts = 0;
    try {
        accounts = AccountStore::count(Db::mainConnectionName);
    } catch (const DbError &e) {
        Prompts::error(e.message());
        return;
    }
    if (accounts == 0) {
        Prompts::message(L10n::str(L10n::Key::form2popupmenu4menuitem24showmessage));
        return;
    }
    OpenMessageEditor(0, QString());
}
void TForm2::MenuItem51Click() { startupWindow(Form18)->exec(); }
void TForm2::MenuItem9Click() { startupWindow(Form6)->exec(); }
void TForm2::MenuItem56Click() { Form17->exec(); }
void TForm2::MenuItem57Click()
{
    // The calls options are loaded fresh before each showing, and nothing happens when the window
    // could not be obtained.
    if (!startupWindow(Form19))
        return;
    Form19->loadSettings();
    Form19->exec();
}
void TForm2::MenuItem8Click() { startupWindow(Form7)->exec(); }

void TForm2::MenuItem7Click()
{
    // When no program opens the help page, an error names the page.
    const QString page = Startup::helpPage(LangCode);
    if (!Shell::openFile(page))
        Prompts::error(L10n::str(L10n::Key::mainmenu1menuitem7clicknoviewer).arg(page));
}

void TForm2::MenuItem26Click()
{
    // Ends at once: no clean-up of the tray's Exit and no saving of the layouts.
    Threads::stopAndJoinAll();
    QApplication::exit(0);
}

void TForm2::Calendar1Change() { calendarPage->Calendar1Change(); }

// The window properties are saved first in every case. Without a tray, closing is deferred to the
// Exit handler. With Form1 absent or its Tag at 0, the window only hides. Otherwise the column
// layouts are saved too, a deletion thread is waited for, and the program exits.
void TForm2::closeEvent(QCloseEvent *event)
{
    FileError notSaved;
    bool saved = storeProperties(&notSaved);
    if (Form1 && Form1->Tag == 0 && Form1->runsWithoutTray()) {
        // Without a tray a hidden window could never be reached again: closing it is the Exit (which saves
        // again and tells of a failure).
        event->ignore();
        // The Exit handler is queued to run after this close event returns, rather than being
        // called from within it.
        QTimer::singleShot(0, Form1, &TForm1::MenuItem2Click);
        return;
    }
    if (!Form1 || Form1->Tag == 0) {
        event->ignore();
        hide();
        if (!saved)
            Prompts::error(L10n::fileNotSaved(notSaved));
        return;
    }
    FileError columnsNotSaved;
    // When both saves fail, the properties' error is kept, since only one error is shown.
    if (!saveColumnLayouts(&columnsNotSaved) && saved) {
        saved = false;
        notSaved = columnsNotSaved;
    }
    if (!saved)
        Prompts::error(L10n::fileNotSaved(notSaved));
    // A deletion thread that has not ended in time still works on the list: its lock and list stay until it
    // has (the exit stops and joins it before the window goes). Its end handler may start one more run for
    // lines that came late: that one is waited for too.
    const QDeadlineTimer deadline(DeleteThreadJoinMs);
    // Each successful join is followed by event processing, which delivers the thread's end
    // handler. That handler may clear DeleteThread or start another run, which the loop then waits
    // for until the deadline.
    while (DeleteThread && !deadline.hasExpired())
        if (Threads::joinServingEvents(DeleteThread, int(deadline.remainingTime())))
            QCoreApplication::processEvents(); // delivers the end handler
    // The lock is freed only when no deletion thread remains, because a running one still uses it.
    if (!DeleteThread)
        DelemailsLock.reset();
    event->accept();
    QApplication::exit(0);
}

void TForm2::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The pane gets half of the height above 155 pixels: a window 660 pixels high gives it 252. It
    // never goes below 0.
    contactsPage->PageControl2->setFixedHeight(qMax(0, (height() - 155) / 2));
}
