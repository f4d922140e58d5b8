#pragma once
// A reader of gettext .po files: the entries with their context, source text, translation and flags.

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct PoEntry {
    bool hasContext = false;
    QString context;        // msgctxt
    QString id;             // msgid; empty for the header entry
    QString idPlural;       // msgid_plural; empty for a plain entry
    QStringList strings;    // msgstr, or msgstr[0], msgstr[1], ... of a plural entry
    QStringList references; // the words of "#:" lines
    bool fuzzy = false;     // "#, fuzzy"
    int line = 0;           // line of the entry's msgid, from 1

    QString translation() const { return strings.value(0); }
};

namespace PoFile {

// Reads the text of a .po file, UTF-8 (a leading byte-order mark is skipped). Obsolete "#~" entries are left
// out. A malformed entry (an unknown keyword, a broken quoted string, a line that continues nothing) is dropped
// and reported in warnings; the entries around it are still read.
[[nodiscard]] QList<PoEntry> parse(QByteArrayView text, QStringList *warnings = nullptr);

// Reads a .po file; nothing when it cannot be opened.
[[nodiscard]] std::optional<QList<PoEntry>> read(const QString &path, QString *error = nullptr,
                                                 QStringList *warnings = nullptr);

} // namespace PoFile
