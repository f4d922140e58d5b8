// The openers of the appointment editor: fresh windows taking Form11's mode, and the filling of a window for
// a new entry or note, a stored entry or series, and a stored note.
#include "calendar/randevu.h"

#include "app/localization.h"
#include "calendar/editordocument.h"
#include "calendar/htmleditorview.h"
#include "calendar/openperiodic.h"
#include "calendar/seriesexpansion.h"
#include "contacts/contactstore.h"
#include "platform/dates.h"
#include "platform/paths.h"
#include "platform/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

namespace {

using L10n::Key;
using Randevu::Row;

const QString kRemittedNotice = QStringLiteral("        Η υπενθύμιση έχει αναβληθεί για τις ");
const QString kCancelledNotice = QStringLiteral("        Η υπενθύμιση έχει ακυρωθεί.");

bool isNoteMode(int mode)
{
    return mode == EntrySave::NewNote || mode == EntrySave::NewNoteFromTemplate || mode == EntrySave::StoredNote;
}

// Shows the window unless its filling failed, in which case it goes.
TForm11 *shownOrGone(TForm11 *window, bool filled)
{
    if (!filled) {
        window->deleteLater();
        return nullptr;
    }
    window->show();
    return window;
}

} // namespace

// A fresh window with the design values, Form11's mode and key label, named after its kind. It is freed
// when closed. Without the start-up instance (a test that makes no start-up windows) nothing opens.
TForm11 *TForm11::copyOfStartupInstance(const QString &namePrefix)
{
    if (!startupWindow(Form11))
        return nullptr;
    auto *window = new TForm11();
    window->setAttribute(Qt::WA_DeleteOnClose);
    runCreationHandler(*window);
    window->setObjectName(namePrefix + QString::number(nextWindowNumber()));
    window->Tag = Form11->Tag;
    window->Label15->setText(Form11->Label15->text());
    return window;
}

TForm11 *TForm11::openNewEntry(qint64 contactKey, const QString &contactName, const QString &templatePath)
{
    TForm11 *window = copyOfStartupInstance(QStringLiteral("appointmentform"));
    return window ? shownOrGone(window, window->fillNew(contactKey, contactName, templatePath)) : nullptr;
}

TForm11 *TForm11::openStoredEntry(qint64 appAa, const QDateTime &creTime)
{
    Q_UNUSED(creTime); // the row's own CRETIME, read with it, names its series
    std::optional<Row> row;
    try {
        row = Randevu::RandevuStore(Db::mainConnectionName).row(appAa);
    } catch (const DbError &e) {
        Prompts::error(e.message());
        return nullptr;
    }
    if (!row) {
        Prompts::error(L10n::str(Key::form11entrygone));
        return nullptr;
    }
    bool whole = false;
    if (row->isPeriodic()) {
        const TForm10::Answer answer = startupWindow(Form10) ? Form10->ask() : TForm10::SelectedOnly;
        if (answer == TForm10::Cancelled)
            return nullptr;
        whole = answer == TForm10::WholeSeries;
    }
    if (startupWindow(Form11))
        Form11->Tag = EntrySave::StoredEntry;
    TForm11 *window = copyOfStartupInstance(QStringLiteral("appointmentform"));
    return window ? shownOrGone(window, window->fillStored(appAa, whole)) : nullptr;
}

TForm11 *TForm11::openStoredNote(qint64 fileAa)
{
    if (startupWindow(Form11)) {
        Form11->Tag = EntrySave::StoredNote;
        Form11->Label15->setText(QString::number(fileAa));
    }
    TForm11 *window = copyOfStartupInstance(QStringLiteral("noteform"));
    return window ? shownOrGone(window, window->fillStoredNote(fileAa)) : nullptr;
}

void TForm11::prepareDocument(std::function<bool(QString *error)> write, bool loadWhenMissing)
{
    EditorDocument::takeTurn(this, [this, write = std::move(write), loadWhenMissing] {
        EditorDocument::emptyFolder();
        QString error;
        // A document written all the same (the blank one after an unreadable template) still has its message.
        if (!write(&error) || !error.isEmpty())
            Prompts::error(error);
        if (loadWhenMissing || EditorDocument::documentExists())
            browser()->loadEditorPage();
        else
            EditorDocument::pageHasDocument(this);
    });
}

bool TForm11::fillNew(qint64 contactKey, const QString &contactName, const QString &templatePath)
{
    const int mode = Tag;
    resetToDesign();
    Tag = mode;
    if (isNoteMode(mode)) {
        const qint64 owner = Label15->text().toLongLong();
        if (!ContactStore(m_connection.name()).contactExists(owner)) {
            Prompts::error(L10n::str(Key::form11contactgone));
            return false;
        }
        GroupBox1->hide();
        setWindowTitle(QStringLiteral("Melvaro - New note"));
    } else if (mode == EntrySave::NewAppointment) {
        try {
            EPAFES.close();
            EPAFES.setSql(QStringLiteral("SELECT * FROM EPAFES ORDER BY ONOMA"));
            EPAFES.open();
        } catch (const DbError &e) {
            Prompts::error(e.message());
            return false;
        }
        if (!EPAFES.locate(QStringLiteral("AA"), contactKey)) {
            Prompts::error(L10n::str(Key::form11contactgone));
            return false;
        }
        // The stored name is the contact's own, whatever the caller shows of it.
        showContact(contactKey, EPAFES.text(QStringLiteral("ONOMA")));
        Q_UNUSED(contactName);
    } else {
        Label10->hide();
        MenuButton1->hide();
    }
    if (!isNoteMode(mode)) {
        ComboBox4->setCurrentIndex(-1);
        FileNameEdit1->setText(Paths::programFile(QStringLiteral("notify.wav")));
    }

    if (mode == EntrySave::NewNoteFromTemplate) {
        prepareDocument([templatePath](QString *error) {
            if (EditorDocument::writeFromTemplate(templatePath))
                return true;
            *error = L10n::str(Key::form11templateunreadable).arg(templatePath);
            // Then the blank document, so that the note can still be written.
            return EditorDocument::writeBlank();
        });
    } else {
        prepareDocument([](QString *error) { return EditorDocument::writeBlank(error); });
    }
    return true;
}

void TForm11::setHour(QComboBox *box, const QTime &time)
{
    // A time that is no quarter hour of the list leaves the box without a selection.
    box->setCurrentIndex(box->findText(time.toString(QStringLiteral("HH:mm"))));
}

bool TForm11::fillStored(qint64 appAa, bool wholeSeries)
{
    resetToDesign();
    Tag = EntrySave::StoredEntry;
    Randevu::RandevuStore store(m_connection.name());
    QList<Row> series;
    std::optional<Row> opened;
    try {
        opened = store.row(appAa);
        if (opened) {
            Randevu::setStatement(RANDEV, Randevu::seriesStatement(*opened));
            RANDEV.open();
            series = store.series(*opened);
        }
    } catch (const DbError &e) {
        Prompts::error(e.message());
        return false;
    }
    if (!opened || series.isEmpty()) {
        Prompts::error(L10n::str(Key::form11entrygone));
        return false;
    }
    wholeSeries = wholeSeries && opened->isPeriodic();
    const Row row = wholeSeries ? series.first() : *opened;
    m_loaded = row;
    m_wholeSeries = wholeSeries;
    m_occurrence = !wholeSeries && opened->isPeriodic();

    ++m_filling;
    if (row.isAppointment()) {
        showContact(row.contCode.value_or(0), row.contName);
        try {
            EPAFES.close();
            EPAFES.setSql(QStringLiteral("SELECT * FROM EPAFES WHERE AA = :AA"));
            EPAFES.setParam(QStringLiteral("AA"), row.contCode.value_or(0));
            EPAFES.open();
        } catch (const DbError &e) {
            --m_filling;
            Prompts::error(e.message());
            return false;
        }
    } else {
        Label10->hide();
        MenuButton1->hide();
    }
    Edit1->setText(row.subject);

    if (wholeSeries) {
        RANDEV.first();
        GroupBox3->hide();
        GroupBox5->show();
        GroupBox4->show();
        DateEdit3->setDate(row.startDate.date());
        ComboBox7->setCurrentIndex(Series::durationItem(row.startDate, row.endDate).value_or(-1));
        SpinEdit3->setValue(row.recurrNmbr);
        SpinEdit2->setValue(row.recurrTimes);
        setHour(ComboBox5, row.startDate.time());
        setHour(ComboBox6, row.endDate.time());
        --m_filling;
        CheckBox2->setChecked(true);
        CheckBox2Change();
        ++m_filling;
        // A whole series always repeats: without the box there would be no start and end to save.
        CheckBox2->setEnabled(false);
        const auto unit = Randevu::recurrenceUnit(row.recurr);
        ComboBox4->setCurrentIndex(unit ? int(*unit) : -1);
        ComboBox4Change();
        // The weekdays of a weekly series are not stored: they are those of its later occurrences.
        if (unit == Randevu::RecurrenceUnit::Week) {
            QList<QDateTime> later;
            for (const Row &r : series.mid(1))
                later << r.startDate;
            for (int day : Series::weekdaysOf(later))
                CheckGroup1Items[day - 1]->setChecked(true);
        }
        // The list cannot show every length: the stored one stays until the user chooses another.
        m_keptDuration = Series::secondsBetween(row.startDate, row.endDate);
    } else {
        RANDEV.locate(QStringLiteral("APP_AA"), row.appAa);
        DateEdit1->setDate(row.startDate.date());
        DateEdit2->setDate(row.endDate.date());
        setHour(ComboBox1, row.startDate.time());
        setHour(ComboBox2, row.endDate.time());
        CheckBox2->setChecked(false);
        GroupBox3->show();
        ComboBox4->setCurrentIndex(-1);
        // An occurrence keeps its stored recurrence; a celebration row never repeats.
        GroupBox5->setVisible(!m_occurrence && !Randevu::isCelebration(row.type));
        GroupBox4->hide();
    }
    --m_filling;
    fillReminder(row, series, wholeSeries);
    FileNameEdit1->setText(row.rmdSnd);
    FileNameEdit2->setText(row.rmdApp);

    const QByteArray notes = row.appNotes;
    prepareDocument([notes](QString *error) { return EditorDocument::writeStored(notes, error); }, false);
    return true;
}

void TForm11::fillReminder(const Row &row, const QList<Row> &series, bool wholeSeries)
{
    for (QWidget *w : {static_cast<QWidget *>(RadioButton2), static_cast<QWidget *>(SpinEdit1),
                       static_cast<QWidget *>(ComboBox3)})
        w->setEnabled(true);
    RadioButton1->setEnabled(!wholeSeries);
    const QString state = row.rmdState;
    const bool fixedTime = state == Randevu::ReminderRemitted || (state == Randevu::ReminderSet && row.rmdType.isEmpty());

    auto remindBefore = [this](int amount, const QString &unitText) {
        RadioButton2->setChecked(true);
        RadioButton2Change();
        // The radio change zeroes the amount and picks minutes: the stored ones come after it.
        const auto unit = Randevu::reminderUnit(unitText);
        ++m_filling;
        SpinEdit1->setValue(amount);
        ComboBox3->setCurrentIndex(unit ? int(*unit) : -1);
        --m_filling;
        SpinEdit1Change();
    };
    auto remindNot = [this] {
        RadioButton3->setChecked(true);
        RadioButton2Change();
    };

    if (fixedTime && wholeSeries) {
        // A series reminds only before each occurrence: the series' own amount and unit, from a row that
        // still holds them, else none.
        const auto withUnit = std::find_if(series.cbegin(), series.cend(), [](const Row &r) {
            return !r.rmdType.isEmpty() && Randevu::reminderUnit(r.rmdType);
        });
        if (withUnit != series.cend())
            remindBefore(withUnit->rmdNmbr, withUnit->rmdType);
        else
            remindNot();
    } else if (fixedTime) {
        RadioButton1->setChecked(true);
        RadioButton2Change();
        ++m_filling;
        DateEdit4->setDate(row.rmdTime.date());
        const QString time = row.rmdTime.time().toString(QStringLiteral("HH:mm"));
        ComboBox8->setCurrentIndex(ComboBox8->findText(time));
        ComboBox8->setEditText(time);
        --m_filling;
    } else if (state == Randevu::ReminderSet) {
        remindBefore(row.rmdNmbr, row.rmdType);
    } else {
        remindNot();
    }

    showReminderNotice(kRemittedNotice, kCancelledNotice);
}

void TForm11::showReminderNotice(const QString &remitted, const QString &cancelled)
{
    const QString state = m_loaded ? m_loaded->rmdState : QString();
    if (state == Randevu::ReminderRemitted)
        setNotice(remitted + Dates::formatPattern(m_loaded->rmdTime, QStringLiteral("d/m/yyyy hh:nn"),
                                                  Dates::Separators::Fixed));
    else if (state == Randevu::ReminderCancelled)
        setNotice(cancelled);
    else
        setNotice(QString());
}

bool TForm11::fillStoredNote(qint64 fileAa)
{
    resetToDesign();
    Tag = EntrySave::StoredNote;
    Label15->setText(QString::number(fileAa));
    ContactStore contacts(m_connection.name());
    ContactFile note;
    QByteArray document;
    try {
        note = contacts.file(fileAa);
        if (note.aa != 0)
            document = contacts.fileContent(fileAa);
    } catch (const DbError &e) {
        Prompts::error(e.message());
        return false;
    }
    if (note.aa == 0) {
        Prompts::error(L10n::str(Key::form11notegone));
        return false;
    }
    GroupBox1->hide();
    setWindowTitle(QStringLiteral("Melvaro - Edit note"));
    Edit1->setText(note.comments.toString());
    prepareDocument([document](QString *error) { return EditorDocument::writeStored(document, error); }, false);
    return true;
}
