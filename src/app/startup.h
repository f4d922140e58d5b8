#pragma once
// Window-free steps of the main window's creation: the first-run copies, the scratch folder clean-up,
// the language code and the mail timer's start-up request.

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace Startup {

// The files that a first run copies from "<program folder>/initial/", in their order.
QStringList firstRunFiles();

// Copies "<program folder>/initial/<name>" to "<per-user data folder>/<name>" when the destination does
// not exist; the copy tries to open the source three times, 10 ms apart. Throws std::runtime_error.
void copyFirstRunFile(const QString &name);

// Deletes every file directly in "<all-users data folder>/temp/" (with or without a dot in its name);
// sub-folders and their files stay; a file that cannot be deleted is skipped.
void clearScratchFolder();

// LangCode from the LANG setting: "default" (or missing) takes the system's two-letter language;
// a value of two or three lowercase letters is used as it is; anything else becomes "en".
QString langCodeFrom(const QString &langSetting, const QString &systemLocaleName);

// The help page of the language, "<program folder>/Documentation/Melvaro_<code>.htm"; the English one for a
// language that has none.
QString helpPage(const QString &langCode);

// Tag of the 60-second mail timer from the first account details row's start-up flags:
// 0 nothing, 1 receive, 2 both, 3 send.
int mailTimerTag(bool startupCheck, bool startupSend);

} // namespace Startup
