#pragma once
// Passwords at rest: protected with AES-256-GCM under a per-user key file, so settings and tables never
// hold them in the clear. A value without the protection prefix is taken as plain (older settings).

#include <QString>

namespace Secrets {

// "mvp1:" + base64(nonce | tag | ciphertext); empty stays empty. Empty result on failure.
QString protect(const QString &plain);
// The plain text of a protected value; a value without the prefix is returned unchanged. Empty on a
// value that does not decrypt (another user's key, damaged text).
QString unprotect(const QString &stored);
bool isProtected(const QString &stored);

// The key file (mode 0600), created on first use: <per-user data folder>/secret.key.
QString keyFilePath();

} // namespace Secrets
