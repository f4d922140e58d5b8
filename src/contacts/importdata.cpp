/*
 * A dialog that imports contacts from a CSV file. Button1 picks a file, which readFile loads into
 * a shared CsvDocument in a detected or chosen encoding; showEncoding then rebuilds the encoding
 * list to match. Each column list fills from the document's first row only when it opens, so its
 * current index is the chosen CSV column, or -1 for none. Button2 passes these indexes, in
 * importFields() order, to a ContactImportThread and disables both buttons until importEnded takes
 * the thread back and reports. FormCreate must run first: until then every handler that uses the
 * document returns at once.
 */
#include "contacts/importdata.h"

#include "app/localization.h"
#include "app/mainwindowinterface.h"
#include "contacts/contactimport.h"
#include "contacts/csvdocument.h"
#include "data/database.h"
#include "platform/prompts.h"
#include "platform/textdecoding.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using L10n::Key;

TForm18 *Form18 = nullptr;

namespace {

// The encodings the list offers, in its order; a UTF-16 one only for a file whose byte-order mark names it.
struct EncodingChoice {
    // The encoding's name: it is what gets decoded with, and it is stored as the list item's data.
    const char *name;
    Key caption;
    // True for the UTF-16 entries: they enter the list only when the loaded file's byte-order mark
    // named that very encoding.
    bool byMarkOnly;
};
constexpr EncodingChoice encodingChoices[] = {
    {"UTF-8", Key::form18encodingutf8, false},
    {"UTF-16LE", Key::form18encodingutf16le, true},
    {"UTF-16BE", Key::form18encodingutf16be, true},
    {"windows-1253", Key::form18encodinggreek, false},
    {"windows-1251", Key::form18encodingcyrillic, false},
    {"windows-1252", Key::form18encodingwestern, false},
};

// Finds the caption for an encoding name stored as item data. A name not in the table is shown as
// it is.
QString encodingCaption(const QString &name)
{
    for (const EncodingChoice &choice : encodingChoices)
        if (name == QLatin1String(choice.name))
            return L10n::str(choice.caption);
    return name;
}

// The code page a file that is not UTF-8 is read in: the one of the program's language.
QByteArray programCodePage()
{
    const MainWindowInterface *main = mainWindow();
    // With no main window, the code page of "en" is used.
    return TextDecoding::legacyCodePage(main ? main->langCode() : QStringLiteral("en"));
}

} // namespace

// The signal goes out before the popup opens, so the connected slot refills the items and the
// popup shows the fresh list.
void ColumnList::showPopup()
{
    emit dropDown();
    QComboBox::showPopup();
}

TForm18::TForm18(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form18"));
    setModal(true);

    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setNameFilter(QStringLiteral("CSV files (*.csv)"));
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    Label38 = new QLabel(this);
    Label38->setObjectName(QStringLiteral("Label38"));
    ComboBox35 = new QComboBox(this);
    ComboBox35->setObjectName(QStringLiteral("ComboBox35"));
    ComboBox35->addItems({QStringLiteral(";"), QStringLiteral(",")});
    ComboBox35->setCurrentIndex(0);
    encodingLabel = new QLabel(this);
    encodingLabel->setObjectName(QStringLiteral("encodingLabel"));
    encodingList = new QComboBox(this);
    encodingList->setObjectName(QStringLiteral("encodingList"));
    encodingList->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    encodingLabel->setBuddy(encodingList);
    showEncoding();

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *grid = new QGridLayout(GroupBox1);
    const QList<ImportField> &fields = importFields();
    // The fields fill two grid columns, the first taking the extra one when the count is odd. For
    // example, 38 fields give 19 rows: i = 18 lands in row 18, column 0, and i = 19 in row 0,
    // column 2.
    const int perColumn = int(fields.size() + 1) / 2;
    for (int i = 0; i < fields.size(); ++i) {
        // The lists and labels skip number 35 (the delimiter list) and labels 35 to 38.
        const int number = i < 34 ? i + 1 : i + 2;
        const int labelNumber = i < 34 ? i + 1 : i + 5;
        auto *label = new QLabel(GroupBox1);
        label->setObjectName(QStringLiteral("Label%1").arg(labelNumber));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *list = new ColumnList(GroupBox1);
        list->setObjectName(QStringLiteral("ComboBox%1").arg(number));
        list->setMinimumWidth(190);
        label->setBuddy(list);
        // The list is captured in the lambda, so one slot serves all the lists and knows which one
        // opened.
        connect(list, &ColumnList::dropDown, this, [this, list] { ColumnListDropDown(list); });
        grid->addWidget(label, i % perColumn, (i / perColumn) * 2);
        grid->addWidget(list, i % perColumn, (i / perColumn) * 2 + 1);
        columnLabels << label;
        columnLists << list;
    }
    // Grid columns 1 and 3 hold the lists, so extra width goes to them rather than to the labels.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    Button2 = new QPushButton(this);
    Button2->setObjectName(QStringLiteral("Button2"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // A range of 0 to 1 at value 0 shows an empty bar until an import sets its real range.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);

    auto *top = new QHBoxLayout;
    top->addWidget(Button1);
    top->addSpacing(24);
    top->addWidget(Label38);
    top->addWidget(ComboBox35);
    top->addSpacing(24);
    top->addWidget(encodingLabel);
    top->addWidget(encodingList);
    top->addStretch();
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(ProgressBar1, 1);
    bottom->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(GroupBox1, 1);
    layout->addLayout(bottom);

    connect(Button1, &QPushButton::clicked, this, &TForm18::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm18::Button2Click);
    connect(ComboBox35, &QComboBox::currentIndexChanged, this, &TForm18::ComboBox35Change);
    // activated fires only on a choice by the user. So the clear, addItem and setCurrentIndex
    // calls in showEncoding never trigger a reread.
    connect(encodingList, &QComboBox::activated, this, &TForm18::encodingChosen);
    applyTranslation();
}

TForm18::~TForm18()
{
    delete m_thread; // waits for a running import, which then rolls back
    m_thread = nullptr;
    FormDestroy();
}

void TForm18::FormCreate()
{
    // The delimiter ";" matches ComboBox35's first item, which the constructor selects.
    m_document = std::make_shared<CsvDocument>(QLatin1Char(';'));
}

void TForm18::FormDestroy()
{
    m_document.reset();
}

void TForm18::applyTranslation()
{
    setWindowTitle(L10n::str(Key::mainmenu1menuitem51caption));
    Button1->setText(L10n::str(Key::form18button1caption));
    Label38->setText(L10n::str(Key::form18label38caption));
    encodingLabel->setText(L10n::str(Key::form18encodinglabelcaption));
    // Items keep the encoding name as data, so their captions are translated in place without
    // losing the current choice.
    for (int i = 0; i < encodingList->count(); ++i)
        encodingList->setItemText(i, encodingCaption(encodingList->itemData(i).toString()));
    GroupBox1->setTitle(L10n::str(Key::form18groupbox1caption));
    Button2->setText(L10n::str(Key::form18button2caption));
    const QList<ImportField> &fields = importFields();
    // columnLabels[i] belongs to fields[i], because both were built in the same loop.
    for (int i = 0; i < fields.size(); ++i)
        columnLabels[i]->setText(L10n::str(fields[i].label));
}

void TForm18::showEvent(QShowEvent *event)
{
    // Texts are refreshed on every show, so a language changed while the dialog was hidden appears
    // at once.
    FormShow();
    QDialog::showEvent(event);
}

void TForm18::FormShow()
{
    applyTranslation();
}

bool TForm18::importRunning() const
{
    // The thread exists from Button2Click until importEnded takes it, which is exactly the span of
    // a running import.
    return m_thread != nullptr;
}

void TForm18::ComboBox35Change()
{
    // The delimiter is the first character of the chosen item.
    if (m_document && !ComboBox35->currentText().isEmpty())
        m_document->setDelimiter(ComboBox35->currentText().at(0));
}

void TForm18::Button1Click()
{
    // Cancelling the file dialog leaves the current file and document as they were.
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
        return;
    loadFile(OpenDialog1->selectedFiles().constFirst());
}

void TForm18::loadFile(const QString &path)
{
    if (!m_document || importRunning())
        return;
    m_path = path;
    // Each new file starts with detection: a byte-order mark first, else UTF-8 if the file is
    // valid UTF-8, else the program's code page.
    readFile(CsvEncoding::detected(programCodePage()));
}

void TForm18::encodingChosen(int index)
{
    // With no file read there is nothing to read again. Index -1 comes with an empty list.
    if (!m_document || importRunning() || m_path.isEmpty() || index < 0)
        return;
    // The item's data is the ASCII encoding name; "exactly" forces that encoding instead of
    // detecting one.
    readFile(CsvEncoding::exactly(encodingList->itemData(index).toString().toLatin1()));
}

void TForm18::readFile(const CsvEncoding &encoding)
{
    const bool loaded = m_document->loadFromFile(m_path, encoding);
    // Only an unreadable file forgets its path, so a later encoding choice does not try it again.
    // Other problems keep the path, so choosing another encoding reads the same file again.
    if (m_document->error().problem == CsvProblem::Unreadable)
        m_path.clear();
    // The list is updated before the error prompt, so it already shows the document's state while
    // the message is up.
    showEncoding();
    if (!loaded)
        Prompts::error(m_document->errorString());
}

void TForm18::showEncoding()
{
    // With no file, current is empty: findData gives -1, so nothing is selected and the list is
    // disabled.
    const QString current = m_document && !m_path.isEmpty() ? m_document->encoding() : QString();
    const bool byMark = m_document && m_document->encodingByMark();
    encodingList->clear();
    for (const EncodingChoice &choice : encodingChoices) {
        const QString name = QLatin1String(choice.name);
        // For example, a file with a UTF-16LE mark makes the list hold UTF-8, UTF-16LE and the
        // three windows code pages, with UTF-16BE left out and the list disabled.
        if (!choice.byMarkOnly || (byMark && name == current))
            encodingList->addItem(L10n::str(choice.caption), name);
    }
    encodingList->setCurrentIndex(encodingList->findData(current));
    // The list can be changed only when a file is read and no byte-order mark decided its
    // encoding.
    encodingList->setEnabled(!current.isEmpty() && !byMark);
}

void TForm18::ColumnListDropDown(ColumnList *list)
{
    list->clear();
    // With no rows or an empty header row, the list stays empty and its index -1 means the column
    // is not used.
    if (!m_document || m_document->rowCount() == 0 || m_document->colCount(0) == 0)
        return;
    QStringList header;
    for (int col = 0; col < m_document->colCount(0); ++col)
        header << m_document->cell(col, 0).toString();
    list->addItems(header);
    // The list is cleared on every open, so opening it again drops its earlier choice until the
    // user picks anew.
    list->setCurrentIndex(-1); // filling it chooses nothing
}

void TForm18::Button2Click()
{
    if (!m_document || importRunning())
        return;
    if (!m_document->isLoaded()) {
        Prompts::message(L10n::str(Key::form18button2clicknofile));
        return;
    }
    QList<int> mapping;
    // mapping[i] is the CSV column chosen for importFields()[i], or -1 for a list with no choice.
    for (const ColumnList *list : columnLists)
        mapping << list->currentIndex();
    ContactImport import(m_document, mapping);
    // qMax keeps the range from being 0 to 0 when there are no data rows, which would make the bar
    // show a busy indicator.
    ProgressBar1->setRange(0, qMax(1, import.rowCount()));
    ProgressBar1->setValue(0);
    Button1->setEnabled(false);
    Button2->setEnabled(false);
    m_thread = new ContactImportThread(std::move(import), Db::databasePath(), this);
    connect(m_thread, &ContactImportThread::progressed, ProgressBar1, &QProgressBar::setValue);
    // finished is emitted from the import's thread and queued, so importEnded runs in the dialog's
    // thread.
    connect(m_thread, &QThread::finished, this, &TForm18::importEnded);
    m_thread->start();
}

void TForm18::importEnded()
{
    // The exchange clears m_thread before any prompt, so importRunning() is already false. The
    // unique_ptr deletes the thread when this slot returns, and wait() makes sure its run has
    // fully returned first.
    std::unique_ptr<ContactImportThread> thread(std::exchange(m_thread, nullptr));
    thread->wait();
    Button1->setEnabled(true);
    Button2->setEnabled(true);
    // When nothing was stored, an empty failure text shows no message.
    if (!thread->stored()) {
        if (!thread->failure().isEmpty())
            Prompts::error(thread->failure());
        return;
    }
    // The bar is filled only on success.
    ProgressBar1->setValue(ProgressBar1->maximum());
    Prompts::message(L10n::str(Key::form18button2clickshowmessage));
    // The contacts list runs its statement once for all the new rows.
    if (MainWindowInterface *main = mainWindow()) {
        // A DbError from refreshing the contacts is reported here instead of leaving the slot.
        try {
            main->contactsChanged();
        } catch (const DbError &e) {
            Prompts::error(e.message());
        }
    }
}

void TForm18::reject()
{
    // Escape goes through reject and the window's close button through closeEvent, so both are
    // refused while an import runs.
    if (!importRunning())
        QDialog::reject();
}

void TForm18::closeEvent(QCloseEvent *event)
{
    if (importRunning())
        event->ignore();
    else
        QDialog::closeEvent(event);
}
