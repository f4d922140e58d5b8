// "Save and close" of the appointment editor: the document taken back from the page, then the entry or the
// note stored through EntrySave in one transaction, the main window told, the window closed. A refused or
// failed save shows its message and leaves the window open as it was typed.
#include "calendar/randevu.h"

#include "app/localization.h"
#include "app/mainwindowinterface.h"
#include "calendar/htmleditorview.h"
#include "data/maindata.h"
#include "platform/clock.h"
#include "platform/prompts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

void TForm11::GradButton1Click()
{
    if (m_saving)
        return;
    // The button takes no focus: a date still being typed counts as left, and one refused there (the message
    // shown, the end reset) stops the save for the user to look again.
    m_endDateRefused = false;
    DateBox::finishTypingIn(this);
    if (m_endDateRefused)
        return;
    m_saving = true;
    const QPointer<TForm11> self(this);
    browser()->saveDocument([self](bool ok, const QByteArray &stored, const QString &error) {
        if (!self)
            return;
        if (!ok) {
            self->m_saving = false;
            Prompts::error(error);
            return;
        }
        self->storeDocument(stored);
    });
}

void TForm11::storeDocument(const QByteArray &document)
{
    if (Tag == EntrySave::NewNote || Tag == EntrySave::NewNoteFromTemplate || Tag == EntrySave::StoredNote)
        storeNote(document);
    else
        storeEntry(document);
}

void TForm11::storeEntry(const QByteArray &document)
{
    EntrySave::Form form = formValues();
    form.notes = document;
    const EntrySave::Checked checked = EntrySave::plan(form, m_loaded, Clock::now());
    if (!checked.plan) {
        m_saving = false;
        Prompts::error(checked.error);
        return;
    }
    try {
        (void)EntrySave::store(m_connection.name(), *checked.plan);
    } catch (const DbError &e) {
        m_saving = false;
        Prompts::error(e.message());
        return;
    }
    emit saved();
    if (MainWindowInterface *main = mainWindow()) {
        try {
            main->RefreshAppointmentList();
            main->RefreshContactAppointments();
            main->remindersChanged();
        } catch (const DbError &e) {
            Prompts::error(e.message());
        }
    }
    m_saving = false;
    close();
}

void TForm11::storeNote(const QByteArray &document)
{
    const qint64 key = Label15->text().toLongLong();
    qint64 fileAa = key;
    try {
        if (Tag == EntrySave::StoredNote)
            EntrySave::updateNote(m_connection.name(), key, Edit1->text(), document);
        else
            fileAa = EntrySave::insertNote(m_connection.name(), key, Edit1->text(), document, Clock::now());
    } catch (const DbError &e) {
        m_saving = false;
        Prompts::error(e.message());
        return;
    }
    emit saved();
    try {
        afterNoteStored(fileAa);
    } catch (const DbError &e) {
        Prompts::error(e.message());
    }
    m_saving = false;
    close();
}

// The main window's notes follow: its FILES and FILESCONT read again on the new note, the contacts page's
// note list on its first note, shown after an edit.
void TForm11::afterNoteStored(qint64 fileAa)
{
    MainWindowInterface *main = mainWindow();
    if (!main)
        return;
    MainData &data = main->data();
    if (data.FILES.isActive()) {
        data.FILES.refresh();
        if (!data.FILESCONT.isActive())
            data.FILESCONT.open();
        data.FILES.locate(QStringLiteral("AA"), fileAa);
        data.FILESCONT.refresh();
    }
    main->SelectFirstNote();
    if (Tag == EntrySave::StoredNote)
        main->ListView5Click();
}
