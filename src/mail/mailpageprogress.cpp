/*
 * Builds and drives the mail progress panel: a receiving label, bar and stop button, then a
 * sending label and bar, all pushed to the right by a leading stretch. The constructor creates
 * everything and hides it. Each show call resets its run's bar to 0 of 100, gives the label its
 * fixed heading and shows the panel. Each update call sets the bar's percent and replaces the
 * label with the text MailPageCommands builds. Each hide call hides that run's pair and the whole
 * panel. Only the stop button's tooltip comes from the string table.
 */
#include "mail/mailpageprogress.h"

#include "app/localization.h"
#include "mail/mailpagecommands.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>

namespace {

// Shared by both runs: a new run starts at 0 on a 0 to 100 range, the same scale as the percent
// the update calls pass, and its label shows the heading until the first update replaces it.
void start(QLabel *label, const QString &text, QProgressBar *bar) {
    bar->setMaximum(100);
    bar->setValue(0);
    bar->show();
    label->setText(text);
    label->show();
}

} // namespace

MailProgressPanel::MailProgressPanel(QWidget *parent)
    : QWidget(parent), Label35(new QLabel(QStringLiteral("Receiving:"), this)), ProgressBar2(new QProgressBar(this)),
      Label34(new QLabel(QStringLiteral("Sending:"), this)), ProgressBar1(new QProgressBar(this)),
      SpeedButton14(new QToolButton(this)) {
    setObjectName(QStringLiteral("Panel6"));
    Label35->setObjectName(QStringLiteral("Label35"));
    Label34->setObjectName(QStringLiteral("Label34"));
    ProgressBar2->setObjectName(QStringLiteral("ProgressBar2"));
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    SpeedButton14->setObjectName(QStringLiteral("SpeedButton14"));
    applyTranslation();
    SpeedButton14->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
    SpeedButton14->setAutoRaise(true);
    SpeedButton14->setIconSize(QSize(12, 12));
    // The bars draw no text of their own, since the label beside each one carries the "Receiving 2
    // from 5: 40%" text.
    for (QProgressBar *bar : {ProgressBar2, ProgressBar1}) {
        bar->setTextVisible(false);
        bar->setFixedSize(160, 12);
    }
    // Plain text, so a character such as "<" or "&" in a label's text is shown as written, never
    // read as markup.
    for (QLabel *label : {Label35, Label34})
        label->setTextFormat(Qt::PlainText);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addStretch();
    layout->addWidget(Label35);
    layout->addWidget(ProgressBar2);
    layout->addWidget(SpeedButton14);
    layout->addSpacing(16);
    layout->addWidget(Label34);
    layout->addWidget(ProgressBar1);
    // The stop button is left out of this list and out of both hide calls, so it is visible
    // whenever the panel is.
    for (QWidget *w : std::initializer_list<QWidget *>{Label35, ProgressBar2, Label34, ProgressBar1})
        w->hide();
    hide();
}

void MailProgressPanel::applyTranslation() {
    SpeedButton14->setToolTip(L10n::str(L10n::Key::pagecontrol1tabsheet4speedbutton14hint));
}

void MailProgressPanel::showReceive() {
    start(Label35, QStringLiteral("Receiving:"), ProgressBar2);
    show();
}

void MailProgressPanel::updateReceive(int message, int count, int percent) {
    ProgressBar2->setValue(percent);
    Label35->setText(MailPageCommands::receiveProgressText(message, count, percent));
}

// Hides the whole panel even while sending goes on; the sending pair keeps its own shown state and
// returns with the next show call.
void MailProgressPanel::hideReceive() {
    ProgressBar2->hide();
    Label35->hide();
    hide();
}

void MailProgressPanel::showSend() {
    start(Label34, QStringLiteral("Sending:"), ProgressBar1);
    show();
}

void MailProgressPanel::updateSend(int message, int count, int percent) {
    ProgressBar1->setValue(percent);
    Label34->setText(MailPageCommands::sendProgressText(message, count, percent));
}

void MailProgressPanel::hideSend() {
    ProgressBar1->hide();
    Label34->hide();
    hide();
}
