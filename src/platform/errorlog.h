#pragma once
// The program's error log, errorlog.txt in the per-user data folder: failures that background work could not
// show to anyone are appended there.

#include <QString>

namespace ErrorLog {

// <per-user data folder>/errorlog.txt
QString filePath();

// Appends one entry (the text, then CR LF), creating the file with mode 0600. Safe from any thread.
// False when the file cannot be written (the disk is full): then nothing of the entry stays, and a log that
// was not there is not made. The caller has nowhere else to put the failure, so it goes on.
bool append(const QString &entry);
// The same for an entry of bytes as they stand (a received message's raw text is no UTF-8 text).
bool append(const QByteArray &entry);

} // namespace ErrorLog
