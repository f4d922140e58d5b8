#include "platform/secrets.h"

#include "platform/paths.h"

#include <QByteArray>
#include <QFile>
#include <QMutex>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {

const QString prefix = QStringLiteral("mvp1:");
constexpr int keySize = 32;
constexpr int nonceSize = 12;
constexpr int tagSize = 16;

QByteArray loadOrCreateKey()
{
    static QMutex lock;
    QMutexLocker guard(&lock);
    const QString path = Secrets::keyFilePath();
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray key = f.readAll();
        if (key.size() == keySize)
            return key;
    }
    QByteArray key(keySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), keySize) != 1)
        return {};
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    out.write(key);
    return out.commit() ? key : QByteArray();
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

} // namespace

namespace Secrets {

QString keyFilePath() { return Paths::userFile(QStringLiteral("secret.key")); }

bool isProtected(const QString &stored) { return stored.startsWith(prefix); }

QString protect(const QString &plain)
{
    if (plain.isEmpty())
        return {};
    const QByteArray key = loadOrCreateKey();
    if (key.isEmpty())
        return {};
    const QByteArray data = plain.toUtf8();
    QByteArray nonce(nonceSize, '\0');
    RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), nonceSize);
    QByteArray cipher(data.size() + 16, '\0');
    QByteArray tag(tagSize, '\0');
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0, total = 0;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *n = reinterpret_cast<const unsigned char *>(nonce.constData());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, n) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(cipher.data()), &len,
                          reinterpret_cast<const unsigned char *>(data.constData()), int(data.size())) != 1)
        return {};
    total = len;
    if (EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(cipher.data()) + total, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tagSize, tag.data()) != 1)
        return {};
    total += len;
    cipher.truncate(total);
    return prefix + QString::fromLatin1((nonce + tag + cipher).toBase64());
}

QString unprotect(const QString &stored)
{
    if (!isProtected(stored))
        return stored;
    const QByteArray raw = QByteArray::fromBase64(stored.mid(prefix.size()).toLatin1());
    if (raw.size() < nonceSize + tagSize)
        return {};
    const QByteArray key = loadOrCreateKey();
    if (key.isEmpty())
        return {};
    const QByteArray nonce = raw.left(nonceSize);
    QByteArray tag = raw.mid(nonceSize, tagSize);
    const QByteArray cipher = raw.mid(nonceSize + tagSize);
    QByteArray plain(cipher.size() + 16, '\0');
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0, total = 0;
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *n = reinterpret_cast<const unsigned char *>(nonce.constData());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, n) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &len,
                          reinterpret_cast<const unsigned char *>(cipher.constData()), int(cipher.size())) != 1)
        return {};
    total = len;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()) + total, &len) != 1)
        return {};
    total += len;
    plain.truncate(total);
    return QString::fromUtf8(plain);
}

} // namespace Secrets
