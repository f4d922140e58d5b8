#pragma once
// File names that come from outside (received mail, stored rows, imported files) reduced to a bare leaf
// before any path is built from them, made unique within their group, and joined to a folder only when the
// result stays inside it.

#include <QSet>
#include <QString>

namespace SafeFileName {

inline constexpr int MaxBytes = 255;

// The name as a bare leaf: "?", "/", "\", NUL and other control characters become "_"; an empty name, "."
// and ".." become fallback; the result is at most MaxBytes bytes of UTF-8, cut at a character boundary and
// keeping a short extension.
[[nodiscard]] QString leaf(const QString &name, const QString &fallback = QStringLiteral("attachment"));

// The leaf that a stored name (a FILENAME of a received message or of a contact's file) is written under: the
// text after its last "/" or "\" made a bare leaf by leaf().
[[nodiscard]] QString storedLeaf(const QString &storedName, const QString &fallback = QStringLiteral("attachment"));

// The leaf itself when taken does not hold it, else the first free of "name (2).ext", "name (3).ext", ...
// (still at most MaxBytes bytes).
[[nodiscard]] QString unique(const QString &leaf, const QSet<QString> &taken);

// folder + "/" + name when name is a bare leaf whose path stays inside folder; empty otherwise.
[[nodiscard]] QString join(const QString &folder, const QString &name);

} // namespace SafeFileName
