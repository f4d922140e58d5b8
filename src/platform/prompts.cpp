/*
 * Sends every prompt through one replaceable handler guarded by a mutex. With no handler set, the
 * text goes to the Qt warning log and a default answer is returned. Script installs a recording
 * handler with queued answers for its lifetime and restores the previous handler when destroyed.
 */
#include "platform/prompts.h"

#include <QDebug>
#include <QMutex>

namespace {

QMutex handlerLock;
Prompts::Handler &current()
{
    static Prompts::Handler h;
    return h;
}

int ask(const Prompts::Request &request)
{
    // The handler is copied under the lock and called outside it, so a handler may call
    // setHandler() without deadlock.
    const Prompts::Handler h = Prompts::handler();
    if (!h) {
        qWarning().noquote() << request.text;
        // With no handler, a choice takes its last entry (-1 when there are no choices), and a
        // question counts as "no".
        return request.kind == Prompts::Kind::Choice ? int(request.choices.size()) - 1 : 0;
    }
    return h(request);
}

} // namespace

namespace Prompts {

void setHandler(Handler h)
{
    QMutexLocker lock(&handlerLock);
    current() = std::move(h);
}

Handler handler()
{
    QMutexLocker lock(&handlerLock);
    return current();
}

void message(const QString &text, const QString &title) { ask({Kind::Information, title, text, {}}); }
void warning(const QString &text, const QString &title) { ask({Kind::Warning, title, text, {}}); }
void error(const QString &text, const QString &title) { ask({Kind::Error, title, text, {}}); }
bool question(const QString &text, const QString &title) { return ask({Kind::Question, title, text, {}}) != 0; }

int choose(const QString &text, const QStringList &choices, const QString &title)
{
    const int back = int(choices.size()) - 1;
    const int chosen = ask({Kind::Choice, title, text, choices});
    // Any answer outside 0..back-1 becomes the last choice: with three choices, an answer of 5 or
    // -1 gives 2.
    return chosen >= 0 && chosen < back ? chosen : back;
}

Script::Script() : m_previous(handler())
{
    setHandler([this](const Request &r) {
        m_asked << r;
        if (r.kind == Kind::Choice)
            return m_answers.isEmpty() ? int(r.choices.size()) - 1 : m_answers.takeFirst();
        if (r.kind != Kind::Question)
            return 1;
        return m_answers.isEmpty() ? 1 : m_answers.takeFirst();
    });
}

Script::~Script() { setHandler(m_previous); }

QStringList Script::texts() const
{
    QStringList out;
    for (const auto &r : m_asked)
        out << r.text;
    return out;
}

} // namespace Prompts
