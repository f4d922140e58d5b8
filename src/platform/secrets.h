#pragma once
// Passwords at rest: protected with AES-256-GCM under a per-user key file, so settings and tables never
// hold them in the clear. A value without the protection prefix is taken as plain (older settings).
//
// The key file is made once and never replaced: a key file that cannot be read or has the wrong size is
// reported, since a new key would make every password stored under the old one unreadable for good.

#include <QString>

namespace Secrets {

// *stored = "mvp1:" + base64(nonce | tag | ciphertext); an empty plain text stays empty. False with the
// reason (no key, a damaged key file, no random bytes): there is then nothing to store.
[[nodiscard]] bool protect(const QString &plain, QString *stored, QString *error = nullptr);
// *plain = the plain text of a stored value; a value without the prefix is plain already. False with the
// reason when a protected value does not decrypt (another user's key, a damaged text or key file).
[[nodiscard]] bool unprotect(const QString &stored, QString *plain, QString *error = nullptr);
bool isProtected(const QString &stored);

// The key file (mode 0600), created on first protect: <per-user data folder>/secret.key.
QString keyFilePath();

} // namespace Secrets
