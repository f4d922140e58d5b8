#pragma once
// The one picture loader of the program: the picture a contact's PIC_AA names (a FILES key), decoded from its
// FILESCONT row by the extension of the FILES row's FILENAME, else by the contents; and the program's
// no_picture.jpg (by absolute path in the program folder) for a contact without a picture, a key whose rows are
// gone, or contents that are no picture. The details panel, the contact editor and the reports use it.
//
// Pictures are decoded at the size asked for (a JPEG decodes to it directly), proportions kept; an empty size
// decodes at full size. Database failures throw DbError; a missing or broken picture never does.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QVariant>

namespace ContactPictures {

// Bytes of a picture file; `fileName` names its kind by extension (".jpg", ".png", ...); null when they are
// no picture.
QImage decode(const QByteArray &bytes, const QString &fileName, const QSize &box = {});
// The stored photo with that FILES key on a connection; null when there is no such photo or it is no picture.
QImage photo(const QString &connectionName, qint64 fileAa, const QSize &box = {});
// no_picture.jpg of the program folder (null only when the file is missing there).
QImage noPicture(const QSize &box = {});
// What a contact with this PIC_AA shows: its photo, else no_picture.jpg. NULL and 0 mean none.
QImage forContact(const QString &connectionName, const QVariant &picAa, const QSize &box = {});

} // namespace ContactPictures
