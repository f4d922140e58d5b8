#pragma once
// The dialogs that ask for files, a line of text or the comments of a file, behind one replaceable handler as
// Prompts: the program installs the real dialogs (GuiPrompts::install), tests hand in paths and texts.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace Choosers {

enum class Kind {
    OpenFiles, // several existing files
    OpenFile,  // one existing file
    Text,      // a line of text (title, prompt, text as given)
    Comments,  // the comments of a file (prompt: the file in question, text: the comments so far)
};

struct Request {
    Kind kind = Kind::OpenFiles;
    QString title;
    QString prompt;
    QString filter; // file dialogs: "Pictures (*.png *.jpg)"; empty for every file
    QString text;
};

struct Answer {
    bool accepted = false;
    QStringList files; // the chosen files, absolute paths
    QString text;
};

using Handler = std::function<Answer(const Request &)>;
void setHandler(Handler handler);
Handler handler();

// The chosen files; empty when cancelled.
QStringList openFiles(const QString &title, const QString &filter = {});
QString openFile(const QString &title, const QString &filter = {});
// False when cancelled; *text holds the answer otherwise.
[[nodiscard]] bool text(const QString &title, const QString &prompt, QString *text);
[[nodiscard]] bool comments(const QString &fileShown, QString *comments);

// Test support: answers from a queue (cancelled when it runs out) and records every request.
class Script {
public:
    Script();
    ~Script();
    void answer(const Answer &answer) { m_answers << answer; }
    void files(const QStringList &paths) { answer({true, paths, {}}); }
    void text(const QString &text) { answer({true, {}, text}); }
    void cancel() { answer({}); }
    const QList<Request> &asked() const { return m_asked; }
    int pending() const { return int(m_answers.size()); }

private:
    QList<Answer> m_answers;
    QList<Request> m_asked;
    Handler m_previous;
};

} // namespace Choosers
