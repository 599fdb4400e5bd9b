#pragma once

#include "core/async/task.h"
#include "core/error/norvane_error.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <chrono>

class QHostAddress;

namespace norvane {

// A task's page asked for a destination off the public internet.
class AddressNotAllowed : public NorvaneError {
public:
    using NorvaneError::NorvaneError;
};

// Keeps task pages on the public web and X: every request of a page it guards must go
// to a public address, or to exactly the configured X origin in a build for the local
// network. The web engine asks synchronously, so a host name is allowed only once
// vet() (or a lookup the fence started itself) found every address it resolves to
// public; until then its requests are refused. X's own domains are taken as public.
//
// The engine resolves names again itself: a name that answers a public address to the
// fence and a private one to the engine a moment later (DNS rebinding) gets past it.
class TaskAddressFence : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    enum class Verdict { allowed, refused, unvetted };

    explicit TaskAddressFence(QObject* parent = nullptr);
    ~TaskAddressFence() override;

    // What the fence says of an address now, without looking anything up.
    Verdict verdict(const QUrl& url) const;
    // The verdict; for a host not looked up yet, a lookup is started so that later
    // requests to it get an answer.
    Verdict admit(const QUrl& url);
    // Looks the address's host up (within the deadline) unless the fence already knows
    // it. Throws AddressNotAllowed when the address is not allowed, NorvaneError when
    // its host cannot be found in time.
    QCoro::Task<void> vet(QUrl url, std::chrono::milliseconds deadline);
    // The reason given for refusing an address ("address not allowed: ...").
    QString refusal(const QUrl& url) const;

    // An origin (scheme, host, port) allowed besides the configured X, for programs
    // that serve their own pages on this machine (tests, benchmarks).
    void allowOrigin(const QUrl& origin);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    struct Vetted {
        // The first address that is not public; none when every address is.
        QString refusedAddress;
        QDeadlineTimer expiry;
    };
    bool isAllowedOrigin(const QUrl& url) const;
    void record(const QString& host, const QList<QHostAddress>& addresses);
    // Starts a lookup whose answer lets later requests to the host through.
    void vetInBackground(const QString& host);

    QList<QUrl> _allowedOrigins;
    QHash<QString, Vetted> _vetted;
    QSet<QString> _lookingUp;
};

} // namespace norvane
