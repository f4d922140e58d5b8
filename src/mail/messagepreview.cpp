// The e-mail page's preview: the focused message written into the scratch folder and shown, its attached files
// listed, the empty preview, and the charset box.
#include "mail/mailpage.h"

#include "data/maindata.h"
#include "mail/mailpagecommands.h"
#include "mail/messagelistmodel.h"
#include "mail/messageview.h"
#include "mail/previewfiles.h"
#include "mail/previewpage.h"
#include "platform/prompts.h"

#include <QComboBox>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>

void MailPage::ShowSelectedMessage() {
    Timer3->stop();
    Timer1->stop();
    const int row = focusedRow();
    if (row < 0)
        return;
    const TCustRec entry = messages->entry(row);
    const int mode = Timer1Tag;
    Timer1Tag = 0;

    MainData &d = data();
    PreviewFiles::Written written;
    try {
        // The shown row, for the windows that read it (the viewer, the editor's opener).
        d.EMAILS.close();
        d.EMAILS.setSql(QStringLiteral("SELECT * FROM EMAILS WHERE MSGAA = :MSGAA"));
        d.EMAILS.setParam(QStringLiteral("MSGAA"), entry.MsgKey);
        d.EMAILS.open();
        written = PreviewFiles::write(PreviewFiles::read(d.connectionName(), entry.MsgKey));
    } catch (const PreviewFiles::ScratchError &e) {
        Prompts::error(e.message()); // the preview keeps what it showed
        return;
    } catch (const DbError &e) {
        Prompts::error(e.message());
        return;
    }

    ListView1->hide();
    if (mode != 2) {
        ListView1->clear();
        QFileIconProvider icons;
        for (const PreviewFiles::WrittenFile &file : written.files) {
            if (file.isInline)
                continue;
            auto *item = new QTreeWidgetItem(ListView1);
            item->setText(0, file.storedName + QStringLiteral(" (-") + QString::number(file.size / 1024) +
                                 QStringLiteral(" KB-)"));
            item->setData(0, Qt::UserRole, file.path);
            item->setData(0, Qt::UserRole + 1, file.storedName);
            item->setIcon(0, QIcon(icons.icon(QFileInfo(file.path)).pixmap(16, 16)));
        }
        ListView1->setVisible(ListView1->topLevelItemCount() > 0);
    }

    m_shownFiles = written.allowedFiles();
    GeckoBrowser1->showPage(written.page, m_shownFiles);
    if (written.html) {
        Label37->setText(written.charset);
        ComboBox1->setCurrentIndex(PreviewPage::entryFor(written.charset));
        ComboBox1->show();
    } else {
        ComboBox1->hide();
    }
    Label2->setText(entry.Sender);
    Label26->setText(entry.Subject);
    Label36->setText(QString::number(entry.MsgKey));
    m_waitsToBeRead = entry.IsRead == 0 && mode != 2 ? entry.MsgKey : 0;
    startReadTimer();
}

void MailPage::startReadTimer() {
    // A page behind another one, in a hidden or minimised window, shows nothing to read.
    if (m_waitsToBeRead && GeckoBrowser1->isVisible() && !window()->isMinimized())
        Timer1->start();
}

void MailPage::stopReadTimer() {
    Timer1->stop();
    m_waitsToBeRead = 0;
}

void MailPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    startReadTimer();
}

void MailPage::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    Timer1->stop(); // the three seconds start again when the page is seen again
}

void MailPage::showEmptyPreview() {
    stopReadTimer();
    Timer3->stop();
    Label2->clear();
    Label26->clear();
    // Nothing is shown any more: nothing is marked read either.
    Label36->clear();
    ListView1->clear();
    ListView1->hide();
    ComboBox1->hide();
    m_shownFiles.clear();
    GeckoBrowser1->showBlank();
}

void MailPage::ComboBox1Change(int index) {
    if (index < 0)
        return;
    QString error;
    const std::optional<QString> name =
        MailPageCommands::setPageCharset(PreviewFiles::htmlPagePath(), ComboBox1->itemText(index), &error);
    if (!name) {
        if (!error.isEmpty())
            Prompts::error(error);
        return;
    }
    Label37->setText(*name);
    GeckoBrowser1->showPage(PreviewFiles::htmlPagePath(), m_shownFiles);
}
