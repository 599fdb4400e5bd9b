#include "core/network/websocket/incoming_frame_reader.h"

#include "core/error/norvane_error.h"
#include "core/network/websocket/gateway_frames.h"

namespace norvane {

IncomingFrameReader::Result IncomingFrameReader::read(QByteArrayView frame) {
    Result result;
    const std::optional<gateway::IncomingContent> content = gateway::readIncomingContent(frame);
    if (!content || content->sequenceNum != ic::BigInt(_expected)) {
        return result;
    }
    ++_expected;
    try {
        if (!content->message) {
            throw NorvaneError(QStringLiteral("The frame carries no message"));
        }
        const ic::cbor::Value message = gateway::decodeApplicationMessage(*content->message);
        result.description = gateway::describe(message);
        result.message = gateway::applicationMessageData(message);
        result.kind = Result::Kind::Accepted;
    } catch (const std::exception& e) {
        result.kind = Result::Kind::Unreadable;
        result.error = errorText(e);
        result.trace = errorTrace(e);
    }
    return result;
}

} // namespace norvane
