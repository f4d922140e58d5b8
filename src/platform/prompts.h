#pragma once
// Modal questions and notices, behind one replaceable handler: the windows install message boxes, tests
// install scripted answers.

#include <QString>
#include <QStringList>

#include <functional>

namespace Prompts {

enum class Kind { Information, Warning, Error, Question, Choice };

struct Request {
    Kind kind = Kind::Information;
    QString title;
    QString text;
    QStringList choices; // a choice's buttons in order; the last one is the way back
};

// The handler answers a request: for a question 1 means Yes and 0 No; for a choice the index of the button
// chosen, any other number the way back. Information and errors ignore the answer.
using Handler = std::function<int(const Request &)>;

void setHandler(Handler handler);
Handler handler();

void message(const QString &text, const QString &title = {});
void warning(const QString &text, const QString &title = {});
void error(const QString &text, const QString &title = {});
bool question(const QString &text, const QString &title = {});
// One of several buttons (captions in order): the index of the one chosen. The last is the way back, which is
// also what closing the box without a choice, or having no handler, chooses.
int choose(const QString &text, const QStringList &choices, const QString &title = {});

// Test support: answers questions and choices from one queue (when it runs out: Yes, and a choice's way back)
// and records every request.
class Script {
public:
    Script();
    ~Script();
    void answer(bool yes) { m_answers << int(yes); }
    void choose(int index) { m_answers << index; }
    const QList<Request> &asked() const { return m_asked; }
    QStringList texts() const;

private:
    QList<int> m_answers;
    QList<Request> m_asked;
    Handler m_previous;
};

} // namespace Prompts
