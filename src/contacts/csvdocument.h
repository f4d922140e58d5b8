#pragma once
// A CSV file read into rows of cells, RFC 4180 style with a chosen delimiter: a cell that starts with a double
// quote runs to the next lone quote, with "" standing for one quote and delimiters and line breaks inside kept
// as they are. Row 0 is the header row. A line with nothing on it and the line end at the end of the file make
// no row. The first line end outside quotes (CR LF, LF or CR) is the file's; another kind outside quotes is
// refused, since a break inside an unquoted cell would shift every later column unseen.
//
// The cells of all rows are held in one text with their end offsets, so 100,000 rows cost little more than
// their text.

#include "contacts/csvdecoding.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringView>

#include <vector>

struct CsvLoadError {
    CsvProblem problem = CsvProblem::None;
    int line = 0;   // the line of the file, from 1 (0 when the file cannot be read)
    QString detail; // the system's reason (Unreadable), the encoding (InvalidText), the line's end (MixedLineEnds)
    QString fileLineEnd; // MixedLineEnds: the end of the file's first line ("CR LF", "LF", "CR")
};

class CsvDocument {
public:
    explicit CsvDocument(QChar delimiter = QLatin1Char(';'));

    // Used by the next load; the rows already read stay as they were read.
    void setDelimiter(QChar delimiter) { m_delimiter = delimiter; }
    QChar delimiter() const { return m_delimiter; }

    // Reads the file (its text decoded as csvdecoding.h says) in place of the rows held. On failure the
    // document holds no rows and error() says why.
    [[nodiscard]] bool loadFromFile(const QString &path, const CsvEncoding &encoding);
    [[nodiscard]] bool loadFromBytes(const QByteArray &bytes, const CsvEncoding &encoding);
    void clear();

    // Whether the last load read a file (none before the first load, nor after a refused one).
    bool isLoaded() const { return m_loaded; }
    const CsvLoadError &error() const { return m_error; }
    // The message for the user: what is wrong and the line of the file, in the language of the moment.
    QString errorString() const;
    // The name of the encoding the last load read its text in, or refused it in; and whether a byte-order mark
    // chose it.
    QString encoding() const { return m_encoding; }
    bool encodingByMark() const { return m_encodingByMark; }

    int rowCount() const { return int(m_rowLines.size()); }
    int colCount(int row) const;
    // The cell's text; empty past the end of a shorter row, or for a row that does not exist.
    QStringView cell(int col, int row) const;
    // The line of the file where the row begins, from 1.
    int lineOf(int row) const { return m_rowLines.at(size_t(row)); }

private:
    bool fail(CsvProblem problem, int line, const QString &detail = QString(), const QString &fileLineEnd = QString());
    bool parse(QStringView text);

    QChar m_delimiter;
    QString m_path;
    QString m_encoding;
    bool m_encodingByMark = false;
    bool m_loaded = false;
    CsvLoadError m_error;
    QString m_cells;                    // every cell's text, one after the other
    std::vector<qsizetype> m_cellEnds;  // where each cell ends in m_cells
    std::vector<qsizetype> m_rowStarts; // the index of each row's first cell in m_cellEnds
    std::vector<int> m_rowLines;
};
