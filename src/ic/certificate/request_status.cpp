#include "ic/certificate/request_status.h"

#include "common/byte_reader.h"
#include "ic/error.h"

namespace ic {

namespace {

[[noreturn]] void inconsistent(const QString& reason) {
    throw Error(ErrorKind::Certificate, u"Certified request status is inconsistent: " + reason);
}

} // namespace

RequestStatus RequestStatus::fromCertificate(const Certificate& certificate,
                                             QByteArrayView requestId) {
    const QByteArray prefix = QByteArrayLiteral("request_status");
    const QByteArray id = requestId.toByteArray();
    auto lookup = [&](const char* leaf) {
        return certificate.lookup({prefix, id, QByteArray(leaf)});
    };
    RequestStatus status;
    const LookupResult state = lookup("status");
    if (!state.found()) {
        return status; // absent or pruned: not known yet
    }
    if (state.value == "received") {
        status.state = State::Received;
    } else if (state.value == "processing") {
        status.state = State::Processing;
    } else if (state.value == "done") {
        status.state = State::Done;
    } else if (state.value == "replied") {
        status.state = State::Replied;
        const LookupResult reply = lookup("reply");
        if (!reply.found()) {
            inconsistent(QStringLiteral("replied without a reply"));
        }
        status.reply = reply.value;
    } else if (state.value == "rejected") {
        status.state = State::Rejected;
        const LookupResult code = lookup("reject_code");
        const LookupResult message = lookup("reject_message");
        if (!code.found() || !message.found() || !QByteArrayView(message.value).isValidUtf8()) {
            inconsistent(QStringLiteral("rejected without code or message"));
        }
        try {
            ByteReader reader(code.value, u"Reject code");
            status.rejectCode = reader.readUleb64();
        } catch (const Error&) {
            inconsistent(QStringLiteral("malformed reject code"));
        }
        status.rejectMessage = QString::fromUtf8(message.value);
        if (const LookupResult errorCode = lookup("error_code"); errorCode.found()) {
            status.errorCode = QString::fromUtf8(errorCode.value);
        }
    } else {
        inconsistent(QStringLiteral("unknown status"));
    }
    return status;
}

} // namespace ic
