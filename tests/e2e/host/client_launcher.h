#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

// Starts the real client program as a user of its own: a private home, runtime and data
// folders, the given X display, a trace file per start (NORVANE_HOST_TRACE) and the test
// probe's socket (NORVANE_HOST_PROBE).
class ClientLauncher {
public:
    explicit ClientLauncher(const QString& display);

    bool isValid() const { return _root.isValid(); }
    QString runtimeFolder() const;
    QProcessEnvironment environment() const { return _environment; }

    struct Client {
        std::unique_ptr<QProcess> process;
        QString tracePath;
        QString outputPath;
        // The test probe's socket (NORVANE_HOST_PROBE).
        QString probePath;
    };

    // Starts the program with `arguments`; `extra` adds to or overrides the environment.
    Client start(const QStringList& arguments, const QProcessEnvironment& extra = {});

    static QStringList traceLines(const QString& tracePath);
    // Polls the trace until a line satisfies `wanted`; that line, or empty after the time.
    static QString waitForTrace(const QString& tracePath,
                                const std::function<bool(const QString&)>& wanted, int timeoutMs);
    // Polls the trace until the main window was shown: that line, or empty after the time.
    static QString waitUntilShown(const QString& tracePath, int timeoutMs);
    static QString output(const Client& client);
    // Kills the client if it was started; when the test failed, shows its output a line at
    // a time (a failure's message is cut short).
    static void stop(Client& client);
    static QString digest(const QString& link);
    // The window id from the trace's "window <id>" line; 0 when there is none yet.
    static quint64 windowId(const QString& tracePath);

private:
    QTemporaryDir _root;
    QProcessEnvironment _environment;
    int _starts = 0;
};

// Stops `client` as the scope ends.
[[nodiscard]] inline auto stopWhenDone(ClientLauncher::Client& client) {
    return qScopeGuard([&client] { ClientLauncher::stop(client); });
}
