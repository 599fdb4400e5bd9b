#pragma once

#include <QByteArray>

struct evp_md_ctx_st; // OpenSSL's EVP_MD_CTX

namespace ic {

QByteArray sha256(QByteArrayView data);
QByteArray sha224(QByteArrayView data);

// Incremental SHA-256 for hashing a concatenation without building it.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(QByteArrayView data);
    QByteArray result();

private:
    ::evp_md_ctx_st* m_context;
};

} // namespace ic
