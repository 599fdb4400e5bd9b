// What the single-instance socket carries for the command line: a frame around a JSON
// command (read by the running client) or a JSON answer (read by the command line).
#include "feature/control/control_answer.h"
#include "feature/control/control_request.h"
#include "platform/control_frame.h"

#include <cstddef>
#include <cstdint>

using norvane::ControlAnswer;
using norvane::ControlRequest;
using norvane::platform::ControlFrame;

namespace {

// What was read writes back to JSON that reads the same.
template <class Message> void checkRoundTrip(QByteArrayView bytes) {
    const auto read = Message::fromJson(bytes);
    if (const auto* error = std::get_if<QString>(&read)) {
        if (error->isEmpty()) {
            __builtin_trap();
        }
        return;
    }
    const auto again = Message::fromJson(std::get<Message>(read).toJson());
    if (!std::holds_alternative<Message>(again) ||
        !(std::get<Message>(again) == std::get<Message>(read))) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const auto kind : {ControlFrame::Kind::Request, ControlFrame::Kind::Answer}) {
        const ControlFrame::Decoded frame = ControlFrame::decode(kind, bytes);
        if (frame.status == ControlFrame::Status::Invalid && frame.error.isEmpty()) {
            __builtin_trap();
        }
        if (frame.status == ControlFrame::Status::Complete &&
            frame.payload.size() > ControlFrame::maxPayloadBytes(kind)) {
            __builtin_trap();
        }
    }
    // The payload alone, as the JSON readers get it.
    checkRoundTrip<ControlRequest>(bytes);
    checkRoundTrip<ControlAnswer>(bytes);
    return 0;
}
