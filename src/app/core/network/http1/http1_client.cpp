#include "core/network/http1/http1_client.h"

#include "core/async/trigger.h"
#include "core/network/http1/http1_response_parser.h"

#include <QCoroSignal>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringBuilder>
#include <QTimer>
#include <algorithm>
#include <climits>

namespace norvane {

namespace {

constexpr int redirectLimit = 5;
constexpr qint64 idleLimitMs = 30000;
constexpr std::size_t idleOriginLimit = 8;

QString originOf(const QUrl& url) {
    return url.scheme() % u"://" % url.host(QUrl::FullyEncoded) % u':' %
           QString::number(url.port(url.scheme() == u"https" ? 443 : 80));
}

bool isIdempotent(const QByteArray& method) {
    return method == "GET" || method == "HEAD";
}

// Resumes once the socket did anything (connected, encrypted, read, wrote, closed, failed)
// or the deadline passed. The caller looks at the socket again afterwards.
QCoro::Task<void> nextSocketEvent(QSslSocket* socket, QDeadlineTimer deadline) {
    QTimer wake;
    wake.setSingleShot(true);
    const auto rouse = [&wake] {
        wake.start(0);
    };
    QObject::connect(socket, &QIODevice::readyRead, &wake, rouse);
    QObject::connect(socket, &QIODevice::bytesWritten, &wake, rouse);
    QObject::connect(socket, &QSslSocket::encryptedBytesWritten, &wake, rouse);
    QObject::connect(socket, &QSslSocket::encrypted, &wake, rouse);
    QObject::connect(socket, &QAbstractSocket::stateChanged, &wake, rouse);
    QObject::connect(socket, &QAbstractSocket::errorOccurred, &wake, rouse);
    if (!deadline.isForever()) {
        wake.start(static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, INT_MAX)));
    }
    // Awaited through a signal without arguments: a functor taking the timer's private
    // signal tag is handed a null reference by Qt.
    Trigger woke;
    QObject::connect(&wake, &QTimer::timeout, &woke, &Trigger::fire);
    co_await qCoro(&woke, &Trigger::fired);
}

QString socketFailure(const QSslSocket& socket) {
    QStringList reasons;
    for (const QSslError& error : socket.sslHandshakeErrors()) {
        reasons.append(error.errorString());
    }
    return reasons.isEmpty() ? socket.errorString() : reasons.join(u"; ");
}

Http1Failure connectTimeout() {
    return Http1Failure{true, QStringLiteral("The connection was not ready in time")};
}

// The request a redirect leads to, or nothing when the answer is not a redirect that is
// followed. Throws Http1Failure for a redirect that must not be followed.
std::optional<Http1Request> redirected(const Http1Request& request, const Http1Answer& answer) {
    const int status = answer.statusCode;
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) {
        return std::nullopt;
    }
    QByteArray location;
    for (const auto& [name, value] : answer.headers) {
        if (name.compare("Location", Qt::CaseInsensitive) == 0) {
            location = value;
            break;
        }
    }
    if (location.isEmpty()) {
        return std::nullopt;
    }
    const QUrl next = request.url.resolved(QUrl::fromEncoded(location));
    if (!next.isValid() || (next.scheme() != u"http" && next.scheme() != u"https") ||
        next.host().isEmpty()) {
        throw Http1Failure{false, QStringLiteral("The server redirected to an invalid address")};
    }
    if (request.url.scheme() == u"https" && next.scheme() == u"http") {
        throw Http1Failure{false, QStringLiteral("The server redirected from https to plain http")};
    }
    Http1Request following = request;
    following.url = next;
    if (status == 303 || ((status == 301 || status == 302) && request.method == "POST")) {
        following.method = "GET";
        following.body.clear();
    }
    if (originOf(next) != originOf(request.url)) {
        // Credentials meant for one server never follow a redirect to another.
        following.headers.removeIf([](const auto& header) {
            return header.first.compare("Authorization", Qt::CaseInsensitive) == 0 ||
                   header.first.compare("Cookie", Qt::CaseInsensitive) == 0;
        });
    }
    return following;
}

} // namespace

void Http1Client::SocketDeleter::operator()(QSslSocket* socket) const {
    socket->abort();
    socket->deleteLater();
}

Http1Client::Http1Client(std::chrono::milliseconds connectLimit)
    : _connectLimit(connectLimit) {}

Http1Client::~Http1Client() {
    *_alive = false;
}

QCoro::Task<Http1Answer> Http1Client::send(Http1Request request) {
    for (int redirects = 0;; ++redirects) {
        Http1Answer answer = co_await sendOnce(request);
        std::optional<Http1Request> next = redirected(request, answer);
        if (!next) {
            co_return answer;
        }
        if (redirects == redirectLimit) {
            throw Http1Failure{false, QStringLiteral("The server redirected more than ") %
                                          QString::number(redirectLimit) %
                                          QStringLiteral(" times")};
        }
        request = std::move(*next);
    }
}

QCoro::Task<Http1Answer> Http1Client::sendOnce(const Http1Request& request) {
    const QUrl& url = request.url;
    if ((url.scheme() != u"http" && url.scheme() != u"https") || url.host().isEmpty()) {
        throw Http1Failure{false, QStringLiteral("Not an http(s) address with a host: ") %
                                      url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)};
    }
    QString error;
    const QByteArray requestBytes = http1RequestBytes(request, &error);
    if (requestBytes.isEmpty()) {
        throw Http1Failure{false, error};
    }
    const QString origin = originOf(url);
    const QDeadlineTimer connectDeadline(_connectLimit);
    const std::weak_ptr<bool> alive = _alive;
    bool reusable = false;
    bool answered = false;

    // A kept connection may have been closed by the server in the meantime; such a
    // connection fails before any answer arrives, and the request goes out again on a new one.
    if (Socket idle = isIdempotent(request.method) ? takeIdle(origin) : Socket()) {
        std::optional<Http1Answer> answer;
        try {
            answer = co_await exchange(idle.get(), requestBytes, request, connectDeadline,
                                       &reusable, &answered);
        } catch (const Http1Failure&) {
            if (answered) {
                throw;
            }
        }
        if (answer) {
            if (reusable && alive.lock()) {
                keepIdle(origin, std::move(idle));
            }
            co_return std::move(*answer);
        }
    }

    Socket socket = co_await connect(url, connectDeadline);
    Http1Answer answer = co_await exchange(socket.get(), requestBytes, request, connectDeadline,
                                           &reusable, &answered);
    if (reusable && isIdempotent(request.method) && alive.lock()) {
        keepIdle(origin, std::move(socket));
    }
    co_return answer;
}

QCoro::Task<Http1Client::Socket> Http1Client::connect(const QUrl& url, QDeadlineTimer deadline) {
    Socket socket(new QSslSocket);
    const bool encrypted = url.scheme() == u"https";
    const QString host = url.host();
    if (encrypted) {
        QSslConfiguration configuration = socket->sslConfiguration();
        configuration.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
        socket->setSslConfiguration(configuration);
        socket->connectToHostEncrypted(host, static_cast<quint16>(url.port(443)));
    } else {
        socket->connectToHost(host, static_cast<quint16>(url.port(80)));
    }
    for (;;) {
        const bool ready =
            encrypted ? socket->isEncrypted() : socket->state() == QAbstractSocket::ConnectedState;
        if (ready) {
            co_return socket;
        }
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            throw Http1Failure{false, socketFailure(*socket)};
        }
        if (deadline.hasExpired()) {
            throw connectTimeout();
        }
        co_await nextSocketEvent(socket.get(), deadline);
    }
}

QCoro::Task<Http1Answer> Http1Client::exchange(QSslSocket* socket, const QByteArray& requestBytes,
                                               const Http1Request& request,
                                               QDeadlineTimer connectDeadline, bool* reusable,
                                               bool* answered) {
    *reusable = false;
    *answered = false;
    Http1ResponseParser parser(request.method == "HEAD");
    socket->write(requestBytes);
    const auto readAvailable = [&] {
        if (socket->bytesAvailable() > 0) {
            parser.feed(socket->readAll());
            *answered = parser.receivedAnything();
        }
    };
    // The request goes out within the connect limit.
    while (socket->bytesToWrite() > 0 || socket->encryptedBytesToWrite() > 0) {
        readAvailable();
        if (socket->state() != QAbstractSocket::ConnectedState ||
            parser.status() != Http1ResponseParser::Status::needMore) {
            break;
        }
        if (connectDeadline.hasExpired()) {
            throw connectTimeout();
        }
        co_await nextSocketEvent(socket, connectDeadline);
    }
    for (;;) {
        readAvailable();
        if (parser.status() == Http1ResponseParser::Status::needMore &&
            socket->state() == QAbstractSocket::UnconnectedState) {
            if (socket->error() != QAbstractSocket::RemoteHostClosedError) {
                throw Http1Failure{false, socketFailure(*socket)};
            }
            parser.finish();
        }
        if (parser.status() == Http1ResponseParser::Status::failed) {
            throw Http1Failure{false, parser.error()};
        }
        if (parser.status() == Http1ResponseParser::Status::complete) {
            break;
        }
        co_await nextSocketEvent(socket, QDeadlineTimer(QDeadlineTimer::Forever));
    }
    *reusable = parser.connectionReusable() && socket->state() == QAbstractSocket::ConnectedState &&
                socket->bytesAvailable() == 0;
    co_return Http1Answer{parser.statusCode(), parser.reasonPhrase(), parser.headers(),
                          parser.body()};
}

Http1Client::Socket Http1Client::takeIdle(const QString& origin) {
    const auto found = _idle.find(origin);
    if (found == _idle.end()) {
        return {};
    }
    IdleConnection idle = std::move(found->second);
    _idle.erase(found);
    const bool usable = idle.socket->state() == QAbstractSocket::ConnectedState &&
                        idle.socket->bytesAvailable() == 0 &&
                        !idle.idleSince.hasExpired(idleLimitMs);
    return usable ? std::move(idle.socket) : Socket();
}

void Http1Client::keepIdle(const QString& origin, Socket socket) {
    if (_idle.size() >= idleOriginLimit && !_idle.contains(origin)) {
        auto oldest = _idle.begin();
        for (auto it = _idle.begin(); it != _idle.end(); ++it) {
            if (it->second.idleSince.elapsed() > oldest->second.idleSince.elapsed()) {
                oldest = it;
            }
        }
        _idle.erase(oldest);
    }
    IdleConnection idle{std::move(socket), QElapsedTimer()};
    idle.idleSince.start();
    _idle[origin] = std::move(idle);
}

} // namespace norvane
