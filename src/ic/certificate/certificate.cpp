#include "ic/certificate/certificate.h"

#include "common/byte_reader.h"
#include "ic/cbor/cbor_decoder.h"
#include "ic/error.h"

namespace ic {

namespace {

[[noreturn]] void malformed(const QString& reason) {
    throw Error(ErrorKind::Decode, u"Malformed certificate: " + reason);
}

} // namespace

Certificate Certificate::fromCbor(QByteArrayView bytes) {
    const cbor::Value root = cbor::decode(bytes);
    if (!root.isMap()) {
        malformed(QStringLiteral("not a map"));
    }
    const cbor::Value* tree = root.find(u"tree");
    const cbor::Value* signature = root.find(u"signature");
    if (tree == nullptr || signature == nullptr || !signature->isBytes()) {
        malformed(QStringLiteral("tree or signature missing"));
    }
    Certificate certificate;
    certificate.m_tree = HashTree::fromCbor(*tree);
    certificate.m_signature = *signature->asBytes();
    if (const cbor::Value* delegation = root.find(u"delegation")) {
        const cbor::Value* subnetId = delegation->find(u"subnet_id");
        const cbor::Value* inner = delegation->find(u"certificate");
        if (subnetId == nullptr || inner == nullptr || !subnetId->isBytes() || !inner->isBytes()) {
            malformed(QStringLiteral("delegation lacks subnet_id or certificate"));
        }
        if (subnetId->asBytes()->size() > Principal::kMaxLength) {
            malformed(QStringLiteral("subnet id too long"));
        }
        certificate.m_delegation =
            CertificateDelegation{Principal::fromBytes(*subnetId->asBytes()), *inner->asBytes()};
    }
    return certificate;
}

quint64 Certificate::timeNanoseconds() const {
    const LookupResult time = lookup({QByteArrayLiteral("time")});
    if (!time.found()) {
        throw Error(ErrorKind::Certificate, QStringLiteral("Certificate has no time"));
    }
    try {
        ByteReader reader(time.value, u"Certificate time");
        const quint64 nanoseconds = reader.readUleb64();
        if (!reader.atEnd()) {
            reader.fail(QStringLiteral("trailing bytes"));
        }
        return nanoseconds;
    } catch (const Error&) {
        throw Error(ErrorKind::Certificate, QStringLiteral("Certificate time is malformed"));
    }
}

} // namespace ic
