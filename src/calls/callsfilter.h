#pragma once
// What the calls list selects and in which order: the one source of the list's statement (which the
// incoming-call window's one-row read and the printed list read too) and of the "Delete all" statement, with
// every value bound.

#include "data/pagedlist.h"

#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariantMap>

#include <optional>

// The order of the calls grid, chosen by title clicks. The direction comes from the sort text as the grid
// has always chosen it: " asc" after a text that ends in "desc", else " desc". The list starts on IMEROM,
// newest first, with the text "IMEROM": so the first click, on any title, sorts descending and the next one
// ascending, whichever column is clicked.
class CallsSort {
public:
    QString field() const { return m_field; } // IMEROM, NMBR or ONOMA
    bool descending() const { return m_descending; }
    QString sortText() const { return m_text; }
    // The title image of the last sort, which the grid keeps in its Tag: 0 marks a descending sort, 1 an
    // ascending one. It toggles at every click and starts at 1, so that it stays the mark of the direction.
    int tag() const { return m_tag; }

    // A click on the title of the column showing `field`.
    void titleClick(const QString &field);

    // The database order: the field, then the call's key in the same direction (calls of one minute).
    QList<PageKey> order() const;

    bool operator==(const CallsSort &other) const = default;

private:
    QString m_field = QStringLiteral("IMEROM");
    bool m_descending = true;
    QString m_text = QStringLiteral("IMEROM");
    int m_tag = 1;
};

class CallsFilter {
public:
    enum class Kind { None, Prefix, Period };

    // Every call.
    CallsFilter() = default;
    // The calls whose number begins with `text` (as typed: "%" and "_" are characters, not patterns); an
    // empty text selects every call.
    static CallsFilter numberPrefix(const QString &text);
    // The calls from `from` through `to`, both included (none when `from` lies after `to`); with a prefix,
    // only those whose number also begins with it (an empty prefix keeps every call that has a number).
    static CallsFilter period(const QDateTime &from, const QDateTime &to,
                              const std::optional<QString> &prefix = std::nullopt);

    // A bound as the hour boxes hold it: "hh:nn" (a one-digit hour too), 00-23 and 00-59; none otherwise.
    static std::optional<QTime> readHour(const QString &text);

    Kind kind() const { return m_kind; }
    bool hasPrefix() const { return m_prefix.has_value(); }
    QString prefix() const { return m_prefix.value_or(QString()); }
    QDateTime from() const { return m_from; }
    QDateTime to() const { return m_to; }
    // The period's bounds as "m/d/yyyy hh:nn" with "/" and ":" whatever the system's separators (the printed
    // title); empty unless this is a period.
    QString fromText() const;
    QString toText() const;

    // The condition on INCOMING (empty for every call) and its bound values.
    QString where() const;
    QVariantMap values() const;

    // The calls list: key, date, number, the contact's name (none when no contact holds the call) and key.
    PagedStatement listStatement(const CallsSort &sort = CallsSort()) const;
    // One statement that deletes what the list selects.
    QString deleteSql() const;

    bool operator==(const CallsFilter &other) const = default;

private:
    Kind m_kind = Kind::None;
    std::optional<QString> m_prefix;
    QDateTime m_from, m_to;
};
