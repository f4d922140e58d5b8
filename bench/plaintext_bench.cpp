// The message editor's switch to plain text on a newsletter of 2 MB of HTML on one line (tables, links with
// entities, Greek text, stray "&", no "<br>" that would break it into lines): MessageText::htmlToPlainText,
// median of 5 after a first run, beside the anchor, one pass of a regular expression that drops every tag of
// the same text.
// Target: under 100 ms.
//
//     build/bin/plaintext_bench [kilobytes]   (default 2048; exit status 1 when the target is missed)

#include "benchfigures.h"

#include "mail/messagetext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <cstdio>
#include <functional>

namespace {

constexpr double TargetMs = 100.0;

QByteArray newsletter(qsizetype size) {
    QByteArray html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>News</title></head><body>";
    const QByteArray block =
        QStringLiteral("<table width=\"600\" cellpadding=\"0\"><tr><td style=\"font-family:Arial;color:#333\">"
                       "<a href=\"https://shop.example.gr/offer?id=17&amp;utm_source=mail\">Προσφορά &amp; "
                       "έκπτωση 30&#37;</a>&nbsp;για λίγες μέρες & μόνο online<img src=\"cid:logo\" alt=\"\">"
                       "</td></tr></table>")
            .toUtf8();
    while (html.size() < size)
        html += block;
    return html + "</body></html>";
}

double timedMs(const std::function<void()> &work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QByteArray html = newsletter(qsizetype(sizeArgument(argc, argv, 2048)) * 1024);
    std::printf("HTML to plain text: %.2f MB of HTML on one line\n", double(html.size()) / (1024 * 1024));

    QString text;
    const double first = timedMs([&] { text = MessageText::htmlToPlainText(html); });
    QList<double> runs, anchors;
    const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    for (int round = 0; round < 5; ++round) {
        runs << timedMs([&] { text = MessageText::htmlToPlainText(html); });
        anchors << timedMs([&] { (void)QString::fromUtf8(html).remove(tag); });
    }
    const double ms = median(runs);
    const double anchor = median(anchors);
    std::printf("  first run %.1f ms; median of 5: %.1f ms (target < %.0f ms), %lld characters of text\n", first, ms,
                TargetMs, qlonglong(text.size()));
    std::printf("  anchor, the tags dropped by one regular expression: median %.1f ms; ratio %.2f\n", anchor,
                anchor > 0 ? ms / anchor : 0);
    return reportTargets(ms < TargetMs) ? 0 : 1;
}
