/*
 * Protects passwords with AES-256-GCM under one per-user key. protect loads the 32-byte key,
 * creating it if missing, draws a fresh 12-byte nonce per value, and stores the prefix plus base64
 * of nonce, 16-byte tag and ciphertext. unprotect splits that layout, loads the key without ever
 * creating it, and checks the tag, so a wrong key or altered text fails. Key loading is serialised
 * by a process-wide mutex.
 */
#include "platform/secrets.h"

#include "platform/paths.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {

const QString prefix = QStringLiteral("mvp1:");
constexpr int keySize = 32;
constexpr int nonceSize = 12;
constexpr int tagSize = 16;

// Sets *error only when a pointer is given and always returns false, so each failure path is a
// single return.
bool failWith(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool randomBytes(QByteArray *out, int size)
{
    out->resize(size);
    return RAND_bytes(reinterpret_cast<unsigned char *>(out->data()), size) == 1;
}

bool readKey(const QString &path, QByteArray *key, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return failWith(error, QStringLiteral("The key file \"%1\" cannot be read: %2").arg(path, f.errorString()));
    *key = f.readAll();
    // Any other size is reported and the file is left untouched, e.g. an empty file gives "0 bytes
    // instead of 32".
    if (key->size() != keySize)
        return failWith(error, QStringLiteral("The key file \"%1\" is damaged (%2 bytes instead of %3); it is left as "
                                              "it is, and the passwords protected with it cannot be read")
                                   .arg(path)
                                   .arg(key->size())
                                   .arg(keySize));
    return true;
}

// The key; made when there is no key file yet and `create` says so (a value to protect), never otherwise.
bool loadKey(bool create, QByteArray *key, QString *error)
{
    static QMutex lock;
    QMutexLocker guard(&lock);
    const QString path = Secrets::keyFilePath();
    // With a key file, the key is read; without one and with create false (unprotect), it fails
    // rather than making a key that could decrypt nothing.
    if (QFileInfo::exists(path) || !create)
        return QFileInfo::exists(path) ? readKey(path, key, error)
                                       : failWith(error, QStringLiteral("There is no key file \"%1\"").arg(path));
    QByteArray fresh;
    if (!randomBytes(&fresh, keySize))
        return failWith(error, QStringLiteral("No random bytes for a new key"));
    bool madeHere = false;
    if (!Paths::createFileIfMissing(
            path, [&fresh](QIODevice &out) { return out.write(fresh) == fresh.size(); }, error, &madeHere))
        return false;
    // Another process may have made the key first: the key is the one in the file.
    if (!madeHere)
        return readKey(path, key, error);
    *key = fresh;
    return true;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

} // namespace

namespace Secrets {

QString keyFilePath() { return Paths::userFile(QStringLiteral("secret.key")); }

bool isProtected(const QString &stored) { return stored.startsWith(prefix); }

bool protect(const QString &plain, QString *stored, QString *error)
{
    // An empty password stays empty and no key file is made for it.
    if (plain.isEmpty()) {
        stored->clear();
        return true;
    }
    QByteArray key;
    if (!loadKey(true, &key, error))
        return false;
    QByteArray nonce;
    if (!randomBytes(&nonce, nonceSize))
        return failWith(error, QStringLiteral("No random bytes for the password's nonce"));
    const QByteArray data = plain.toUtf8();
    // GCM output is as long as its input; the 16 spare bytes are dropped by the truncate to total
    // below.
    QByteArray cipher(data.size() + 16, '\0');
    QByteArray tag(tagSize, '\0');
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0, total = 0;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *n = reinterpret_cast<const unsigned char *>(nonce.constData());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, n) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(cipher.data()), &len,
                          reinterpret_cast<const unsigned char *>(data.constData()), int(data.size())) != 1)
        return failWith(error, QStringLiteral("The password could not be encrypted"));
    total = len;
    // The tag can be read only after finalising; it goes between the nonce and the ciphertext in
    // the stored text. Example: "abc" gives 12+16+3 = 31 bytes, 44 base64 characters, 49 with the
    // prefix.
    if (EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(cipher.data()) + total, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tagSize, tag.data()) != 1)
        return failWith(error, QStringLiteral("The password could not be encrypted"));
    total += len;
    cipher.truncate(total);
    *stored = prefix + QString::fromLatin1((nonce + tag + cipher).toBase64());
    return true;
}

bool unprotect(const QString &stored, QString *plain, QString *error)
{
    // A text without the prefix, empty included, is returned as it is.
    if (!isProtected(stored)) {
        *plain = stored;
        return true;
    }
    const QString unreadable = QStringLiteral("A stored password cannot be read: it was protected with another key "
                                              "or is damaged");
    const QByteArray raw = QByteArray::fromBase64(stored.mid(prefix.size()).toLatin1());
    // The shortest acceptable raw value is 28 bytes (nonce and tag, no ciphertext); anything
    // shorter fails before the key is loaded.
    if (raw.size() < nonceSize + tagSize)
        return failWith(error, unreadable);
    QByteArray key;
    if (!loadKey(false, &key, error))
        return false;
    const QByteArray nonce = raw.left(nonceSize);
    // Not const, since the tag-setting call takes a writable pointer.
    QByteArray tag = raw.mid(nonceSize, tagSize);
    const QByteArray cipher = raw.mid(nonceSize + tagSize);
    QByteArray out(cipher.size() + 16, '\0');
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0, total = 0;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *n = reinterpret_cast<const unsigned char *>(nonce.constData());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, n) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len,
                          reinterpret_cast<const unsigned char *>(cipher.constData()), int(cipher.size())) != 1)
        return failWith(error, unreadable);
    total = len;
    // The expected tag must be set before DecryptFinal, which compares it; a mismatch makes Final
    // fail, and the decrypted bytes never reach *plain.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + total, &len) != 1)
        return failWith(error, unreadable);
    total += len;
    out.truncate(total);
    *plain = QString::fromUtf8(out);
    return true;
}

} // namespace Secrets
