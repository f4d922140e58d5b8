#pragma once
// The main window's stored properties in addr_form_stngs.conf (section "Form2"): check boxes, radio
// buttons, combo choices, active pages, roll panels and the look of the page buttons. Controls that do not
// exist (yet) are skipped, so the list can name every stored property.

#include <QStringList>

class QWidget;
struct FileError;

namespace StoredProperties {

// "Component.Property" names as the window stores them.
QStringList mainWindowProperties();

void restore(QWidget *window, const QString &file, const QStringList &properties);
// False with *error when the file cannot be written (it keeps what it held).
[[nodiscard]] bool save(QWidget *window, const QString &file, const QStringList &properties, FileError *error);

} // namespace StoredProperties
