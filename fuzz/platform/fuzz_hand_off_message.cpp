// The hand-off message a running instance reads from its local socket, and the deep-link
// check its link then goes through.
#include "platform/deep_links.h"
#include "platform/hand_off_message.h"

#include <cstddef>
#include <cstdint>

using norvane::platform::DeepLinks;
using norvane::platform::HandOffMessage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const HandOffMessage::Decoded decoded = HandOffMessage::decode(bytes);
    if (decoded.status == HandOffMessage::Status::Invalid && decoded.error.isEmpty()) {
        __builtin_trap();
    }
    if (decoded.status != HandOffMessage::Status::Complete) {
        return 0;
    }
    // What was read encodes back to a message that reads the same.
    const auto again = HandOffMessage::encode(decoded.link);
    if (!again || HandOffMessage::decode(*again).link != decoded.link) {
        __builtin_trap();
    }
    DeepLinks links(QStringLiteral("norvanenetwork"));
    links.report(decoded.link);
    DeepLinks::launchLink({decoded.link}, links.scheme());
    return 0;
}
