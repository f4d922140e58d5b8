#pragma once
// Runs a script in a web view of the program (HtmlEditorView, MessageView) and waits for its answer.

#include <QString>
#include <QTest>
#include <QVariant>

template <typename View>
QVariant runScriptAndWait(View &view, const QString &script, int timeoutMs = 10000) {
    QVariant result;
    bool done = false;
    view.runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, timeoutMs))
        qWarning("script did not answer: %s", qPrintable(script));
    return result;
}
