/*
 * Verifies a detached Ed25519 signature over a whole file: the PEM public key is parsed from a
 * memory BIO and refused unless it is Ed25519, then the file is mapped and handed to
 * EVP_DigestVerify in one piece. The Free deleter releases each OpenSSL object on every return.
 */
#include "platform/signature.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace Signature {

namespace {

struct Free {
    void operator()(BIO *p) const { BIO_free(p); }
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
    void operator()(EVP_MD_CTX *p) const { EVP_MD_CTX_free(p); }
};
template <class T> using Owned = std::unique_ptr<T, Free>;

} // namespace

bool verifyEd25519File(const QString &path, const QByteArray &signature, const QByteArray &publicKeyPem)
{
    // Ed25519 signatures are always 64 bytes, so any other length fails at once.
    if (signature.size() != 64 || publicKeyPem.isEmpty())
        return false;
    const Owned<BIO> bio(BIO_new_mem_buf(publicKeyPem.constData(), int(publicKeyPem.size())));
    if (!bio)
        return false;
    const Owned<EVP_PKEY> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return false;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Ed25519 signs the message as a whole (OpenSSL 3.0 has no streaming form): the mapped file is one input.
    const qint64 size = file.size();
    // An empty file cannot be mapped; this byte gives a non-null pointer so the check runs over
    // the empty message.
    static const uchar empty = 0;
    const uchar *data = size > 0 ? file.map(0, size) : &empty;
    if (!data)
        return false;
    const Owned<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
    return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), data, size_t(size)) == 1;
}

} // namespace Signature
