#pragma once
// Detached Ed25519 signatures of downloaded files, checked with OpenSSL against a public key in PEM form.

#include <QByteArray>
#include <QString>

namespace Signature {

// Whether `signature` (64 bytes) signs the whole content of `path` under the Ed25519 key in `publicKeyPem`.
// A missing file, a key of another kind or any other failure is false.
[[nodiscard]] bool verifyEd25519File(const QString &path, const QByteArray &signature, const QByteArray &publicKeyPem);

} // namespace Signature
