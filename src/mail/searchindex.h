#pragma once
// The message search's index (tables EMAILS_SEARCH and EMAILS_SEARCH_PENDING): a signature of 4,096 bits per
// message, one bit for each run of three characters (hashed) in its searched columns as the database upper-cases
// them. A search reads the signatures, keeps the rows that have every bit of the pattern's runs, adds the rows
// not signed yet, and the exact comparison then runs on those few rows only, so the answer is the same as
// that of the comparison over every row. Patterns shorter than three characters have no runs: they need the
// comparison over every row.

#include <QList>
#include <QString>
#include <QStringView>

#include <array>

namespace SearchIndex {

// The columns whose text a search compares with the pattern.
inline constexpr const char *searchedColumns[] = {"SENDER",    "ORG",     "TO_RCVRS",    "CC_RCVRS",
                                                  "BCC_RCVRS", "SUBJECT", "MSGTEXTPART", "MSGHTMLPART"};

inline constexpr int SignatureWords = 64; // EMAILS_SEARCH.G0 .. G63
inline constexpr int SignatureBits = SignatureWords * 64;
inline constexpr int RunLength = 3;

using Signature = std::array<quint64, SignatureWords>;

// Sets the bits of every run of three UTF-16 units of `text` (already upper-cased).
void addRuns(Signature &signature, QStringView text);

// The bits a row must have to hold `pattern` (as the comparison gets it: upper-cased), by word; empty when
// the pattern is shorter than a run.
struct Mask {
    int word;
    quint64 bits;
};
[[nodiscard]] QList<Mask> patternMasks(QStringView pattern);

// A SELECT of one column, MSGAA, of every row that may hold the pattern whose masks these are: the signed
// rows with all the bits, and the rows not signed yet. Its values are named ":SEARCHMASK<i>" (see maskValues).
[[nodiscard]] QString candidatesSql(const QList<Mask> &masks);
[[nodiscard]] QVariantMap maskValues(const QList<Mask> &masks);

// Signs the pending rows, a batch of rows per transaction, until none is left; returns how many were signed.
// Safe beside other connections writing messages: what they add meanwhile stays pending. Throws DbError.
int catchUp(const QString &connectionName, int batchSize = 500);

} // namespace SearchIndex
