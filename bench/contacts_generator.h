#pragma once
// Generated contacts for the contact benchmarks, tests and screenshots: Greek, Latin and some Cyrillic names,
// professions, companies, phones, addresses, e-mail addresses and tax numbers, the same for the same seed.

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace ContactsGenerator {

// The columns of generated contact i (EPAFES column -> value; absent columns stay NULL).
QVariantMap contact(int i, quint32 seed = 1);

// Inserts `count` generated contacts in one transaction on the connection, and links about one in five to one
// of `categories` (also inserted into KATLIST). Returns the number inserted; throws DbError.
int fill(const QString &connectionName, int count, const QStringList &categories = {}, quint32 seed = 1);

} // namespace ContactsGenerator
