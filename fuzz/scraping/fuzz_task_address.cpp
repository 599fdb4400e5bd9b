// Addresses a task or its page may name, judged the way the fence judges them: any
// text as a URL and as a host address. Nothing may crash; an address literal the fence
// lets through is public or exactly the configured X origin, and an IPv4 address gets
// the same answer in its IPv4-mapped IPv6 form.
#include "core/network/public_address.h"
#include "feature/utils/task_address_fence.h"

#include <QHostAddress>
#include <QUrl>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data),
                                           static_cast<qsizetype>(std::min<size_t>(size, 4096)));
    static norvane::TaskAddressFence fence;
    const QUrl url(text, QUrl::TolerantMode);
    const auto verdict = fence.verdict(url);
    (void)fence.refusal(url);
    const QString scheme = url.scheme().toLower();
    const QHostAddress literal(url.host());
    const bool web = scheme == u"http" || scheme == u"https" || scheme == u"ws" || scheme == u"wss";
    // A non-public address gets through only as the one configured X origin: on any
    // other port it is refused.
    if (web && !literal.isNull() && verdict == norvane::TaskAddressFence::Verdict::allowed &&
        !norvane::isPublicAddress(literal)) {
        QUrl otherPort = url;
        otherPort.setPort(url.port(1) == 1 ? 2 : 1);
        if (fence.verdict(otherPort) != norvane::TaskAddressFence::Verdict::refused) {
            __builtin_trap();
        }
    }

    const QHostAddress address(text);
    const bool isPublic = norvane::isPublicAddress(address);
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const QHostAddress mapped(QStringLiteral("::ffff:") + address.toString());
        if (norvane::isPublicAddress(mapped) != isPublic) {
            __builtin_trap();
        }
    }
    return 0;
}
