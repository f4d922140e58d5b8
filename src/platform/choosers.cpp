/*
 * Routes every dialog request through one process-wide handler. Each helper builds a Request,
 * ask() passes it to the installed handler, and the helper turns the Answer into its return value.
 * Script installs a queue-driven handler for its lifetime and puts back the one before it.
 */
#include "platform/choosers.h"

#include <QDebug>

namespace Choosers {

namespace {

Handler &current() {
    static Handler h;
    return h;
}

Answer ask(const Request &r) {
    // The handler is copied, so a handler that replaces itself while it runs stays alive until it
    // returns.
    const Handler h = current();
    if (!h) {
        qWarning().noquote() << "No chooser for" << r.title;
        return {};
    }
    return h(r);
}

} // namespace

void setHandler(Handler h) {
    current() = std::move(h);
}

Handler handler() {
    return current();
}

QStringList openFiles(const QString &title, const QString &filter) {
    const Answer a = ask({Kind::OpenFiles, title, {}, filter, {}});
    return a.accepted ? a.files : QStringList();
}

QString openFile(const QString &title, const QString &filter) {
    const Answer a = ask({Kind::OpenFile, title, {}, filter, {}});
    return a.accepted && !a.files.isEmpty() ? a.files.constFirst() : QString();
}

bool text(const QString &title, const QString &prompt, QString *text) {
    const Answer a = ask({Kind::Text, title, prompt, {}, *text});
    if (a.accepted)
        *text = a.text;
    return a.accepted;
}

bool comments(const QString &fileShown, QString *comments) {
    const Answer a = ask({Kind::Comments, {}, fileShown, {}, *comments});
    if (a.accepted)
        *comments = a.text;
    return a.accepted;
}

Script::Script() : m_previous(handler()) {
    setHandler([this](const Request &r) {
        m_asked << r;
        return m_answers.isEmpty() ? Answer{} : m_answers.takeFirst();
    });
}

// Puts back the handler that was current at construction, so Scripts must end in the reverse order
// of their creation.
Script::~Script() {
    setHandler(m_previous);
}

} // namespace Choosers
