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

bool ask(Prompts::Kind kind, const QString &text, const QString &title)
{
    const Prompts::Handler h = Prompts::handler();
    if (!h) {
        qWarning().noquote() << text;
        return false;
    }
    return h({kind, title, text});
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

void message(const QString &text, const QString &title) { ask(Kind::Information, text, title); }
void warning(const QString &text, const QString &title) { ask(Kind::Warning, text, title); }
void error(const QString &text, const QString &title) { ask(Kind::Error, text, title); }
bool question(const QString &text, const QString &title) { return ask(Kind::Question, text, title); }

Script::Script() : m_previous(handler())
{
    setHandler([this](const Request &r) {
        m_asked << r;
        if (r.kind != Kind::Question)
            return true;
        return m_answers.isEmpty() ? true : m_answers.takeFirst();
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
