#pragma once

#include "platform/norvane_platform_export.h"

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

namespace norvane::platform {

// One running instance per user. The first start holds a per-user lock and listens on a
// per-user local socket; a later start finds the lock held and hands its launch link to
// the running instance over that socket. A lock or socket left behind by a crashed
// instance is cleaned up by the next start.
class NORVANE_PLATFORM_EXPORT SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,   // this process is the running instance
        Secondary, // another instance runs: hand over to it
    };

    explicit SingleInstance(QString key, QObject* parent = nullptr);
    ~SingleInstance() override;

    Role claim();

    // From a second start: gives `link` (may be empty) to the running instance and waits
    // until it has taken it. False, with the reason in error(), when that fails in time.
    bool handOff(const QString& link, std::chrono::milliseconds timeout);

    QString error() const { return _error; }
    QString serverName() const { return _serverName; }

Q_SIGNALS:
    // In the running instance: a later start handed over its link (may be empty).
    void handedOff(const QString& link);

private:
    void listen();
    void accept();

    QString _serverName;
    QString _error;
    std::unique_ptr<QLockFile> _lock;
    QLocalServer _server;
};

} // namespace norvane::platform
