// The incoming path of a gateway connection: a whole frame, and the same bytes carried
// as the application message of a frame in sequence. Every input is dropped, reported
// as unreadable or accepted; none may crash, and only in-sequence frames advance.
#include "core/network/websocket/incoming_frame_reader.h"

#include "ic/cbor/cbor_encoder.h"

#include <cstddef>
#include <cstdint>

namespace {

QByteArray frameCarrying(const QByteArray& message) {
    using ic::cbor::Map;
    using ic::cbor::Value;
    const QByteArray content = ic::cbor::encode(Value(
        Map{{Value(u"sequence_num"), Value(quint64{0})}, {Value(u"message"), Value(message)}}));
    return ic::cbor::encode(Value(Map{{Value(u"val"), Value(content)}}));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    using Kind = norvane::IncomingFrameReader::Result::Kind;

    norvane::IncomingFrameReader whole;
    const auto result = whole.read(bytes);
    if ((result.kind == Kind::Dropped) != (whole.expected() == 0)) {
        __builtin_trap();
    }

    norvane::IncomingFrameReader carried;
    const auto inner = carried.read(frameCarrying(bytes));
    if (inner.kind == Kind::Dropped || carried.expected() != 1) {
        __builtin_trap();
    }
    return 0;
}
