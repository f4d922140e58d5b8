#pragma once
// Runs a script in a web view of the program (HtmlEditorView, MessageView) and waits for its answer.

#include "eventwait.h"

#include <QString>
#include <QVariant>

#include <memory>

template <typename View>
QVariant runScriptAndWait(View &view, const QString &script, int timeoutMs = 10000) {
    // The answer may come after the wait gave up: it lands in state the callback owns, not on this stack.
    struct Answer {
        QVariant value;
        bool done = false;
    };
    auto answer = std::make_shared<Answer>();
    view.runJavaScript(script, [answer](const QVariant &v) {
        answer->value = v;
        answer->done = true;
    });
    if (!waitUntil([&] { return answer->done; }, timeoutMs))
        qWarning("script did not answer: %s", qPrintable(script));
    return answer->value;
}
