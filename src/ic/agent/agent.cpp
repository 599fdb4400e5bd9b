#include "ic/agent/agent.h"

#include "agent/http_transport.h"
#include "agent/ingress_expiry.h"
#include "agent/request_envelope.h"
#include "ic/agent/http_error.h"
#include "ic/agent/reject_error.h"
#include "ic/cbor/cbor_decoder.h"
#include "ic/certificate/certificate_verifier.h"
#include "ic/certificate/request_status.h"
#include "ic/hex.h"
#include "ic/identity/anonymous_identity.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QRandomGenerator>

#include <qcoro/qcorotimer.h>

namespace ic {

namespace {

constexpr int kHttpOk = 200;
constexpr int kHttpAccepted = 202;
constexpr int kHttpNotFound = 404;
constexpr int kHttpBadRequest = 400;

// The replica's answer to an ingress_expiry outside its window.
bool isExpiryError(const detail::HttpResponse& response) {
    return response.status == kHttpBadRequest && response.body.startsWith("Invalid request expiry");
}

class ExpiryRejected : public Error {
public:
    ExpiryRejected(const QString& text, QByteArray answer)
        : Error(ErrorKind::Http, text)
        , answer(std::move(answer)) {}
    QByteArray answer;
};

[[noreturn]] void throwHttpError(const detail::HttpResponse& response) {
    const QString text = detail::bodyForMessage(response.body);
    if (isExpiryError(response)) {
        throw ExpiryRejected(u"The replica refused the request's expiry: " + text, response.body);
    }
    throw HttpError(response.status, text);
}

cbor::Value decodeReplyBody(const QByteArray& body) {
    try {
        return cbor::decode(body);
    } catch (const Error& error) {
        throw Error(ErrorKind::Decode, u"The replica's answer is malformed: " + error.message());
    }
}

[[noreturn]] void throwNonReplicatedReject(const cbor::Value& body) {
    const cbor::Value* code = body.find(u"reject_code");
    const cbor::Value* message = body.find(u"reject_message");
    const cbor::Value* errorCode = body.find(u"error_code");
    if (code == nullptr || !code->isUnsigned() || message == nullptr || !message->isText()) {
        throw Error(ErrorKind::Decode,
                    QStringLiteral("The replica's rejection lacks code or message"));
    }
    throw RejectError(*code->asUnsigned(), *message->asText(),
                      errorCode != nullptr && errorCode->isText() ? *errorCode->asText()
                                                                  : QString());
}

Certificate verifiedCertificate(const QByteArray& encoded, const CertificateCheck& check) {
    Certificate certificate;
    try {
        certificate = Certificate::fromCbor(encoded);
    } catch (const Error& error) {
        throw Error(ErrorKind::Certificate, u"Certificate verification failed: " + error.message());
    }
    verifyCertificate(certificate, check);
    return certificate;
}

// Texts are built outside the coroutines: string literals held across a suspension
// point trip GCC 12.
QString callPath(const Principal& canisterId, const char16_t* version) {
    return u"/api/" + QString::fromUtf16(version) + u"/canister/" + canisterId.toText() + u"/call";
}

std::vector<std::vector<QByteArray>> singlePath(QByteArray first, QByteArray second = {}) {
    std::vector<QByteArray> path{std::move(first)};
    if (!second.isEmpty()) {
        path.push_back(std::move(second));
    }
    return {std::move(path)};
}

QString readStatePath(const Principal& canisterId) {
    return u"/api/v2/canister/" + canisterId.toText() + u"/read_state";
}

Error pollTimeout(const QByteArray& requestId) {
    return Error(ErrorKind::Timeout,
                 u"No reply to request " + toHex(requestId) + u" within the time bound");
}

QByteArray makeNonce() {
    QByteArray nonce(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(nonce.data()), 4);
    return nonce;
}

} // namespace

std::shared_ptr<Agent> Agent::create(AgentOptions options) {
    if (!options.host.isValid() ||
        (options.host.scheme() != u"http" && options.host.scheme() != u"https")) {
        throw Error(ErrorKind::InvalidInput,
                    QStringLiteral("The agent's host must be an http or https address"));
    }
    return std::shared_ptr<Agent>(new Agent(std::move(options)));
}

Agent::Agent(AgentOptions options)
    : m_options(std::move(options))
    , m_identity(m_options.identity ? m_options.identity : std::make_shared<AnonymousIdentity>()) {}

Agent::~Agent() = default;

Principal Agent::principal() const {
    return m_identity->principal();
}

qint64 Agent::correctedNow() const {
    const qint64 local = m_options.clock ? m_options.clock() : QDateTime::currentMSecsSinceEpoch();
    return local + m_clockOffsetMs;
}

quint64 Agent::nextIngressExpiry() const {
    return detail::ingressExpiryNanoseconds(correctedNow(),
                                            m_options.timings.ingressExpiryDelta.count());
}

QUrl Agent::endpoint(const QString& path) const {
    QUrl url = m_options.host;
    QString base = url.path();
    while (base.endsWith(u'/')) {
        base.chop(1);
    }
    url.setPath(base + path);
    url.setQuery(QString());
    return url;
}

QNetworkAccessManager* Agent::network() {
    if (m_options.network != nullptr) {
        return m_options.network;
    }
    if (!m_ownNetwork) {
        m_ownNetwork.reset(new QNetworkAccessManager);
    }
    return m_ownNetwork.get();
}

QCoro::Task<QByteArray> Agent::update(Principal canisterId, QString methodName, QByteArray arg) {
    const auto self = shared_from_this();
    bool timeSynced = false;
    std::optional<quint64> expiryHint;
    for (;;) {
        const detail::SignedRequest request = detail::signRequest(
            detail::callContent(canisterId, methodName, arg, m_identity->principal(),
                                nextIngressExpiry(), makeNonce()),
            *m_identity);
        bool expiryRejected = false;
        try {
            co_return co_await submitCall(canisterId, request.requestId, request.body);
        } catch (const ExpiryRejected& error) {
            if (timeSynced) {
                throw;
            }
            expiryRejected = true;
            expiryHint = detail::expiryWithinReplicaWindow(error.answer);
        }
        if (expiryRejected) {
            co_await syncTimeAt(canisterId, expiryHint);
            timeSynced = true;
        }
    }
}

QCoro::Task<QByteArray> Agent::submitCall(Principal canisterId, QByteArray requestId,
                                          QByteArray body) {
    detail::HttpResponse response = co_await detail::postCbor(
        network(), endpoint(callPath(canisterId, u"v3")), body, m_options.timings);
    if (response.status == kHttpNotFound) {
        // No synchronous call on this replica: submit through v2 and poll.
        response = co_await detail::postCbor(network(), endpoint(callPath(canisterId, u"v2")), body,
                                             m_options.timings);
    }
    if (response.status == kHttpAccepted) {
        co_return co_await pollForReply(canisterId, requestId);
    }
    if (response.status != kHttpOk) {
        throwHttpError(response);
    }
    const cbor::Value answer = decodeReplyBody(response.body);
    const cbor::Value* status = answer.find(u"status");
    const QString statusText =
        status != nullptr && status->isText() ? *status->asText() : QString();
    if (statusText == u"replied") {
        const cbor::Value* encodedCertificate = answer.find(u"certificate");
        if (encodedCertificate == nullptr || !encodedCertificate->isBytes()) {
            throw Error(ErrorKind::Decode,
                        QStringLiteral("The replica's reply has no certificate"));
        }
        const Certificate certificate = verifiedCertificate(
            *encodedCertificate->asBytes(), {m_options.rootKey, canisterId, correctedNow(), true,
                                             m_options.timings.certificateMaxAge});
        bool needsPolling = false;
        QByteArray reply = replyOrThrow(certificate, requestId, needsPolling);
        if (!needsPolling) {
            co_return reply;
        }
        co_return co_await pollForReply(canisterId, requestId);
    }
    if (statusText == u"accepted") {
        co_return co_await pollForReply(canisterId, requestId);
    }
    if (statusText == u"non_replicated_rejection" || answer.find(u"reject_code") != nullptr) {
        throwNonReplicatedReject(answer);
    }
    throw Error(ErrorKind::Decode,
                QStringLiteral("The replica's answer to the call has no known status"));
}

QByteArray Agent::replyOrThrow(const Certificate& certificate, const QByteArray& requestId,
                               bool& needsPolling) const {
    const RequestStatus status = RequestStatus::fromCertificate(certificate, requestId);
    needsPolling = false;
    switch (status.state) {
    case RequestStatus::State::Replied:
        return status.reply;
    case RequestStatus::State::Rejected:
        throw RejectError(status.rejectCode, status.rejectMessage, status.errorCode);
    case RequestStatus::State::Done:
        throw Error(ErrorKind::Reject,
                    QStringLiteral("The call is done but its reply is no longer available"));
    default:
        needsPolling = true;
        return {};
    }
}

QCoro::Task<QByteArray> Agent::pollForReply(Principal canisterId, QByteArray requestId) {
    const qint64 deadline = correctedNow() + m_options.timings.pollTimeout.count();
    std::chrono::milliseconds delay = m_options.timings.firstPollDelay;
    for (;;) {
        co_await detail::sleepJittered(delay);
        const Certificate certificate =
            co_await readStateAs(canisterId, singlePath(QByteArray("request_status"), requestId),
                                 m_identity, true, std::nullopt);
        bool needsPolling = false;
        QByteArray reply = replyOrThrow(certificate, requestId, needsPolling);
        if (!needsPolling) {
            co_return reply;
        }
        if (correctedNow() >= deadline) {
            throw pollTimeout(requestId);
        }
        delay = std::min(std::chrono::milliseconds(delay.count() * 3 / 2),
                         m_options.timings.maxPollDelay);
    }
}

QCoro::Task<Certificate> Agent::readState(Principal effectiveCanisterId,
                                          std::vector<std::vector<QByteArray>> paths) {
    const auto self = shared_from_this();
    co_return co_await readStateAs(effectiveCanisterId, std::move(paths), m_identity, true,
                                   std::nullopt);
}

QCoro::Task<Certificate> Agent::readStateAs(Principal effectiveCanisterId,
                                            std::vector<std::vector<QByteArray>> paths,
                                            std::shared_ptr<const Identity> identity,
                                            bool checkTime, std::optional<quint64> ingressExpiry) {
    const detail::SignedRequest request =
        detail::signRequest(detail::readStateContent(paths, identity->principal(),
                                                     ingressExpiry.value_or(nextIngressExpiry())),
                            *identity);
    const QUrl url = endpoint(readStatePath(effectiveCanisterId));
    const detail::HttpResponse response =
        co_await detail::postCbor(network(), url, request.body, m_options.timings);
    if (response.status != kHttpOk) {
        throwHttpError(response);
    }
    const cbor::Value answer = decodeReplyBody(response.body);
    const cbor::Value* encodedCertificate = answer.find(u"certificate");
    if (encodedCertificate == nullptr || !encodedCertificate->isBytes()) {
        throw Error(ErrorKind::Decode,
                    QStringLiteral("The replica's state answer has no certificate"));
    }
    co_return verifiedCertificate(*encodedCertificate->asBytes(),
                                  {m_options.rootKey, effectiveCanisterId, correctedNow(),
                                   checkTime, m_options.timings.certificateMaxAge});
}

QCoro::Task<> Agent::syncTime(Principal canisterId) {
    const auto self = shared_from_this();
    co_await syncTimeAt(canisterId, std::nullopt);
}

QCoro::Task<> Agent::syncTimeAt(Principal canisterId, std::optional<quint64> ingressExpiry) {
    // The certified time is trusted for its signature alone: its age is what we learn.
    const qint64 localBefore =
        m_options.clock ? m_options.clock() : QDateTime::currentMSecsSinceEpoch();
    const Certificate certificate =
        co_await readStateAs(canisterId, singlePath(QByteArray("time")),
                             std::make_shared<AnonymousIdentity>(), false, ingressExpiry);
    const auto replicaMs = static_cast<qint64>(certificate.timeNanoseconds() / 1'000'000);
    m_clockOffsetMs = replicaMs - localBefore;
}

} // namespace ic
