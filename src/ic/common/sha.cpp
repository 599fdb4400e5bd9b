#include "common/sha.h"

#include "ic/error.h"

#include <openssl/evp.h>

namespace ic {

namespace {

const EVP_MD* sha256Method() {
    static EVP_MD* method = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return method;
}

const EVP_MD* sha224Method() {
    static EVP_MD* method = EVP_MD_fetch(nullptr, "SHA224", nullptr);
    return method;
}

QByteArray digest(const EVP_MD* method, QByteArrayView data) {
    QByteArray out(EVP_MD_get_size(method), Qt::Uninitialized);
    unsigned int size = 0;
    if (EVP_Digest(data.data(), static_cast<size_t>(data.size()),
                   reinterpret_cast<unsigned char*>(out.data()), &size, method, nullptr) != 1) {
        throw Error(ErrorKind::Crypto, QStringLiteral("Hashing failed"));
    }
    return out;
}

} // namespace

QByteArray sha256(QByteArrayView data) {
    return digest(sha256Method(), data);
}

QByteArray sha224(QByteArrayView data) {
    return digest(sha224Method(), data);
}

Sha256::Sha256()
    : m_context(EVP_MD_CTX_new()) {
    if (m_context == nullptr || EVP_DigestInit_ex(m_context, sha256Method(), nullptr) != 1) {
        throw Error(ErrorKind::Crypto, QStringLiteral("Hashing failed"));
    }
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(m_context);
}

void Sha256::add(QByteArrayView data) {
    EVP_DigestUpdate(m_context, data.data(), static_cast<size_t>(data.size()));
}

QByteArray Sha256::result() {
    QByteArray out(32, Qt::Uninitialized);
    unsigned int size = 0;
    EVP_DigestFinal_ex(m_context, reinterpret_cast<unsigned char*>(out.data()), &size);
    return out;
}

} // namespace ic
