#include "feature/utils/task_address_fence.h"

#include "core/async/trigger.h"
#include "core/env/env.h"
#include "core/logger/log.h"
#include "core/network/public_address.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QHostInfo>
#include <QStringBuilder>
#include <QTimer>
#include <QWebEngineUrlRequestInfo>
#include <memory>

namespace norvane {

namespace {

using namespace std::chrono_literals;

// How long a lookup's answer is trusted, and how many the fence keeps.
constexpr auto vettingLifetime = 5min;
constexpr qsizetype maxVettedHosts = 1024;
// Lookups started for requests of pages, at most this many at a time, each given up
// after the deadline.
constexpr qsizetype maxBackgroundLookups = 32;
constexpr auto backgroundLookupDeadline = 10s;

// Hosts X serves its site and its media from.
const QStringList& xDomains() {
    static const QStringList domains{QStringLiteral("x.com"), QStringLiteral("twitter.com"),
                                     QStringLiteral("twimg.com")};
    return domains;
}

bool isOnDomain(const QString& host, const QString& domain) {
    return host == domain || host.endsWith(u'.' % domain);
}

// The host as the engine names it: lower case, international names in their ASCII
// form, without the trailing dot of a fully qualified name.
QString hostOf(const QUrl& url) {
    QString host = url.host(QUrl::EncodeUnicode).toLower();
    while (host.endsWith(u'.')) {
        host.chop(1);
    }
    return host;
}

bool fetchesNothing(const QString& scheme) {
    return scheme == u"data" || scheme == u"blob" || scheme == u"about";
}

bool isNetworkScheme(const QString& scheme) {
    return scheme == u"http" || scheme == u"https" || scheme == u"ws" || scheme == u"wss";
}

int portOf(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    const bool secure = scheme == u"https" || scheme == u"wss";
    return url.port(secure ? 443 : 80);
}

} // namespace

TaskAddressFence::TaskAddressFence(QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent) {}

TaskAddressFence::~TaskAddressFence() = default;

void TaskAddressFence::allowOrigin(const QUrl& origin) {
    _allowedOrigins.append(origin);
}

bool TaskAddressFence::isAllowedOrigin(const QUrl& url) const {
    const auto sameOrigin = [&url](const QUrl& origin) {
        return !origin.host().isEmpty() && url.scheme().toLower() == origin.scheme().toLower() &&
               hostOf(url) == hostOf(origin) && portOf(url) == portOf(origin);
    };
    if (isLocalNetworkBuild() && sameOrigin(QUrl(appEnv().twitterApiBaseUrl()))) {
        return true;
    }
    return std::any_of(_allowedOrigins.cbegin(), _allowedOrigins.cend(), sameOrigin);
}

TaskAddressFence::Verdict TaskAddressFence::verdict(const QUrl& url) const {
    const QString scheme = url.scheme().toLower();
    if (fetchesNothing(scheme)) {
        return Verdict::allowed;
    }
    const QString host = hostOf(url);
    if (!isNetworkScheme(scheme) || host.isEmpty()) {
        return Verdict::refused;
    }
    if (isAllowedOrigin(url)) {
        return Verdict::allowed;
    }
    const QHostAddress literal(host);
    if (!literal.isNull()) {
        return isPublicAddress(literal) ? Verdict::allowed : Verdict::refused;
    }
    // The engine answers these names itself, with loopback, never asking a resolver.
    if (isOnDomain(host, QStringLiteral("localhost"))) {
        return Verdict::refused;
    }
    if (std::any_of(xDomains().cbegin(), xDomains().cend(),
                    [&host](const QString& domain) { return isOnDomain(host, domain); })) {
        return Verdict::allowed;
    }
    const auto vetted = _vetted.constFind(host);
    if (vetted == _vetted.cend() || vetted->expiry.hasExpired()) {
        return Verdict::unvetted;
    }
    return vetted->refusedAddress.isEmpty() ? Verdict::allowed : Verdict::refused;
}

QString TaskAddressFence::refusal(const QUrl& url) const {
    const QString host = hostOf(url);
    const QString scheme = url.scheme().toLower();
    QString why;
    if (!isNetworkScheme(scheme)) {
        why = u"the scheme \"" % scheme.left(20) % u"\" is not the web's";
    } else if (host.isEmpty()) {
        why = QStringLiteral("it names no host");
    } else {
        const auto vetted = _vetted.constFind(host);
        why = host.left(255) % u" is not on the public internet";
        if (vetted != _vetted.cend() && !vetted->refusedAddress.isEmpty()) {
            why = host.left(255) % u" resolves to " % vetted->refusedAddress %
                  u", which is not on the public internet";
        }
    }
    return u"address not allowed: " % why;
}

void TaskAddressFence::record(const QString& host, const QList<QHostAddress>& addresses) {
    if (_vetted.size() >= maxVettedHosts) {
        _vetted.removeIf([](const auto& entry) { return entry.value().expiry.hasExpired(); });
        if (_vetted.size() >= maxVettedHosts) {
            _vetted.clear();
        }
    }
    Vetted vetted{{}, QDeadlineTimer(vettingLifetime)};
    for (const QHostAddress& address : addresses) {
        if (!isPublicAddress(address)) {
            vetted.refusedAddress = address.toString();
            break;
        }
    }
    _vetted.insert(host, vetted);
}

QCoro::Task<void> TaskAddressFence::vet(QUrl url, std::chrono::milliseconds deadline) {
    Verdict found = verdict(url);
    const QString host = hostOf(url);
    // Before a task's page is opened its host is looked up, X's names too.
    const bool xName = found == Verdict::allowed && QHostAddress(host).isNull() &&
                       !isAllowedOrigin(url) && !fetchesNothing(url.scheme().toLower());
    if (found == Verdict::unvetted || xName) {
        Trigger finished;
        auto answer = std::make_shared<std::optional<QHostInfo>>();
        const int lookup =
            QHostInfo::lookupHost(host, &finished, [answer, &finished](const QHostInfo& info) {
                *answer = info;
                finished.fire();
            });
        co_await qCoro(&finished, &Trigger::fired, deadline);
        if (!*answer) {
            QHostInfo::abortHostLookup(lookup);
            throw NorvaneError(u"Looking up " % host.left(255) % u" took longer than " %
                               QString::number(deadline.count()) % u" ms");
        }
        const QHostInfo& info = **answer;
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            throw NorvaneError(u"Cannot find the host " % host.left(255) % u": " %
                               info.errorString());
        }
        record(host, info.addresses());
        found = _vetted.value(host).refusedAddress.isEmpty() ? Verdict::allowed : Verdict::refused;
    }
    if (found != Verdict::allowed) {
        throw AddressNotAllowed(refusal(url));
    }
}

void TaskAddressFence::vetInBackground(const QString& host) {
    if (_lookingUp.contains(host) || _lookingUp.size() >= maxBackgroundLookups) {
        return;
    }
    _lookingUp.insert(host);
    auto* context = new QObject(this);
    const int lookup =
        QHostInfo::lookupHost(host, context, [this, host, context](const QHostInfo& info) {
            _lookingUp.remove(host);
            if (info.error() == QHostInfo::NoError && !info.addresses().isEmpty()) {
                record(host, info.addresses());
            }
            context->deleteLater();
        });
    QTimer::singleShot(backgroundLookupDeadline, context, [this, host, context, lookup] {
        QHostInfo::abortHostLookup(lookup);
        _lookingUp.remove(host);
        context->deleteLater();
    });
}

TaskAddressFence::Verdict TaskAddressFence::admit(const QUrl& url) {
    const Verdict found = verdict(url);
    if (found == Verdict::unvetted) {
        vetInBackground(hostOf(url));
    }
    return found;
}

void TaskAddressFence::interceptRequest(QWebEngineUrlRequestInfo& info) {
    // The engine calls this on the UI thread. It does not ask again before it follows a
    // subresource's redirect; the engine's private-network guard stands behind that.
    const QUrl url = info.requestUrl();
    const Verdict found = admit(url);
    if (found == Verdict::allowed) {
        return;
    }
    info.block(true);
    Log::debug(
        u"Task page request refused (" %
        (found == Verdict::unvetted ? QStringLiteral("host not yet looked up") : refusal(url)) %
        u"): " % url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo).left(300));
}

} // namespace norvane
