#include "core/storage/aes_gcm.h"

#include "core/error/norvane_error.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace norvane::aes_gcm {

namespace {

constexpr int nonceSize = 12;
constexpr int tagSize = 16;
constexpr int keySize = 32;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext() {
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context) {
        throw NorvaneError(QStringLiteral("Cannot create a cipher context"));
    }
    return context;
}

const unsigned char* bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

unsigned char* bytes(QByteArray& data) {
    return reinterpret_cast<unsigned char*>(data.data());
}

} // namespace

QByteArray randomBytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(bytes(out), count) != 1) {
        throw NorvaneError(QStringLiteral("The secure random source failed"));
    }
    return out;
}

QByteArray seal(const QByteArray& key, const QByteArray& plaintext, const QByteArray& associated) {
    if (key.size() != keySize) {
        throw NorvaneError(QStringLiteral("The store key has the wrong length"));
    }
    const QByteArray nonce = randomBytes(nonceSize);
    auto context = newContext();
    QByteArray ciphertext(plaintext.size(), Qt::Uninitialized);
    QByteArray tag(tagSize, Qt::Uninitialized);
    int length = 0;
    int finalLength = 0;
    const bool ok =
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) == 1 &&
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) == 1 &&
        EVP_EncryptUpdate(context.get(), nullptr, &length, bytes(associated),
                          static_cast<int>(associated.size())) == 1 &&
        EVP_EncryptUpdate(context.get(), bytes(ciphertext), &length, bytes(plaintext),
                          static_cast<int>(plaintext.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), bytes(ciphertext) + length, &finalLength) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagSize, tag.data()) == 1;
    if (!ok) {
        throw NorvaneError(QStringLiteral("Encrypting the store failed"));
    }
    return nonce + ciphertext + tag;
}

QByteArray open(const QByteArray& key, const QByteArray& sealed, const QByteArray& associated) {
    if (key.size() != keySize) {
        throw NorvaneError(QStringLiteral("The store key has the wrong length"));
    }
    if (sealed.size() < nonceSize + tagSize) {
        throw NorvaneError(QStringLiteral("The encrypted data is too short"));
    }
    const QByteArray nonce = sealed.left(nonceSize);
    const QByteArray tag = sealed.right(tagSize);
    const QByteArray ciphertext = sealed.mid(nonceSize, sealed.size() - nonceSize - tagSize);
    auto context = newContext();
    QByteArray plaintext(ciphertext.size(), Qt::Uninitialized);
    int length = 0;
    int finalLength = 0;
    QByteArray tagCopy = tag;
    const bool ok =
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) == 1 &&
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) == 1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &length, bytes(associated),
                          static_cast<int>(associated.size())) == 1 &&
        EVP_DecryptUpdate(context.get(), bytes(plaintext), &length, bytes(ciphertext),
                          static_cast<int>(ciphertext.size())) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagSize, tagCopy.data()) == 1 &&
        EVP_DecryptFinal_ex(context.get(), bytes(plaintext) + length, &finalLength) == 1;
    if (!ok) {
        throw NorvaneError(QStringLiteral("The data cannot be decrypted with this key"));
    }
    return plaintext;
}

} // namespace norvane::aes_gcm
