#pragma once
// Modal questions and notices, behind one replaceable handler: the windows install message boxes, tests
// install scripted answers.

#include <QString>
#include <QStringList>

#include <functional>

namespace Prompts {

enum class Kind { Information, Warning, Error, Question };

struct Request {
    Kind kind = Kind::Information;
    QString title;
    QString text;
};

// The handler answers a request; for questions true means Yes. Information and errors ignore the answer.
using Handler = std::function<bool(const Request &)>;

void setHandler(Handler handler);
Handler handler();

void message(const QString &text, const QString &title = {});
void warning(const QString &text, const QString &title = {});
void error(const QString &text, const QString &title = {});
bool question(const QString &text, const QString &title = {});

// Test support: answers questions from a queue (Yes when it runs out) and records every request.
class Script {
public:
    Script();
    ~Script();
    void answer(bool yes) { m_answers << yes; }
    const QList<Request> &asked() const { return m_asked; }
    QStringList texts() const;

private:
    QList<bool> m_answers;
    QList<Request> m_asked;
    Handler m_previous;
};

} // namespace Prompts
