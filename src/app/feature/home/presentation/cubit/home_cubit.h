#pragma once

#include "core/cubit/base_cubit.h"
#include "feature/home/presentation/cubit/home_state.h"
#include "feature/home/presentation/cubit/home_timings.h"
#include "feature/home/presentation/cubit/retry_policy.h"
#include "feature/home/presentation/cubit/scraping_gate.h"
#include "feature/home/presentation/cubit/task_event.h"

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace norvane {

class AccountDataLoader;
class AppCubit;
class DownloadSpeedTest;
class HomeRepository;
class InternetIdentityService;
class LoadingOverlay;
class NetworkQualityMonitor;
class WalletCubit;
class WebSocketConnection;

// The node controller: switches the node on and off, keeps its two gateway
// connections, dispatches what arrives on them (tasks, reward notices), runs the
// scraping tasks and delivers their results, and loads the account data and the
// network quality the home screens show.
//
// Its coroutines wait on timers and on other objects' work through its TaskScope, so they
// end with the controller, whatever they waited for. A scraping task waits for the worker it
// holds itself and reaches the controller only through a guarded pointer.
//
// Every activation carries a number; watchdogs, close and error handlers and
// reconnections act only while their activation is the current one, so switching off
// (or off and on again) is never undone by a handler of an earlier activation.
class HomeCubit : public BaseCubit<HomeState> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(bool isActive READ isActive NOTIFY stateChanged)
    Q_PROPERTY(bool isScraping READ isScraping NOTIFY stateChanged)
    Q_PROPERTY(int status READ statusValue NOTIFY stateChanged)
    Q_PROPERTY(QVariant userDataEntity READ userDataEntity NOTIFY stateChanged)
    Q_PROPERTY(double internetSpeed READ internetSpeed NOTIFY stateChanged)
    Q_PROPERTY(int internetPing READ internetPing NOTIFY stateChanged)
    Q_PROPERTY(QVariantList rewardHistories READ rewardHistories NOTIFY stateChanged)
    Q_PROPERTY(QString snackbarMessage READ snackbarMessage NOTIFY stateChanged)
    Q_PROPERTY(bool waitingForNetwork READ isWaitingForNetwork NOTIFY waitingForNetworkChanged)
    Q_PROPERTY(bool reconnecting READ isReconnecting NOTIFY retryChanged)
    Q_PROPERTY(QString retryReason READ retryReason NOTIFY retryChanged)
public:
    HomeCubit(AppCubit* appCubit, HomeRepository* homeRepository,
              InternetIdentityService* internetIdentityService, WalletCubit* walletCubit,
              LoadingOverlay* overlay, HomeTimings timings = {}, QObject* parent = nullptr);
    ~HomeCubit() override;

    QCoro::Task<void> setActive(bool active);
    QCoro::Task<std::shared_ptr<WebSocketConnection>> connectRPCWebSocket();
    QCoro::Task<std::shared_ptr<WebSocketConnection>> connectNodeWebSocket();
    QCoro::Task<void> onWebsocketMessage(QString source, QJsonObject message);
    QCoro::Task<void> updateUserBalance(std::optional<QString> balance,
                                        std::optional<QString> todaysEarning,
                                        std::optional<QString> earning);
    QCoro::Task<void> sendSpeedTestMessage();
    // The signed-in principal's text; throws NorvaneError when nobody is signed in.
    QString getPrincipalId() const;

    // Scraping and delivery.
    QCoro::Task<void> startScraping(QString type, QString url);
    QCoro::Task<void> sendTwitterMessage(QString result,
                                         QString contentType = QStringLiteral("application/json"));

    // Account data and network quality.
    QCoro::Task<void> getUserData();
    QCoro::Task<void> getRewardHistory();
    QCoro::Task<void> checkSpeedTest();
    // The home page's data load: account data, network quality, then the wallet.
    QCoro::Task<void> loadHomeData();

    // QML.
    Q_INVOKABLE void setActiveFromView(bool active);
    // The home screen went away (sign-out, or the window closing as the program ends): the
    // node goes off, but not by the user's choice, so a node left on resumes after a restart.
    Q_INVOKABLE void switchOffWithView();
    Q_INVOKABLE void getData();
    bool isActive() const { return state().isActive; }
    bool isScraping() const { return state().isScraping; }
    int statusValue() const { return static_cast<int>(state().status); }
    QVariant userDataEntity() const;
    double internetSpeed() const { return state().internetSpeed; }
    int internetPing() const { return state().internetPing; }
    QVariantList rewardHistories() const;
    QString snackbarMessage() const { return state().snackbarMessage.value_or(QString()); }

Q_SIGNALS:
    // The user switched the node (from a screen, the tray or the command line).
    void switchedByUser(bool active);

public:
    // On its way on: connecting, or waiting to reconnect after the gateway closed.
    bool isConnecting() const;

    // What may hold scraping back (none: tasks are taken whenever the worker is free).
    void setScrapingGate(ScrapingGate* gate) { _scrapingGate = gate; }

    // For tests: failures since the last stable connection.
    const RetryPolicy& retryPolicy() const { return _retry; }

    // "Keep trying when the connection fails" (on unless the user turns it off).
    void setKeepTrying(bool keepTrying) { _retry.setKeepTrying(keepTrying); }
    // Switched on, off after a failure, and trying again (waiting, or attempting).
    bool isReconnecting() const;
    // Why the last attempt failed, while reconnecting.
    QString retryReason() const;
    // Seconds until the next attempt while waiting for it; 0 while attempting.
    std::optional<qint64> retryInSeconds() const;
    // "Try now": the next attempt starts at once.
    Q_INVOKABLE void retryNow();

    // The machine's network. While it is gone the node stays switched on but holds no
    // connection, spends no reconnection and runs no watchdog; when it returns, both
    // connections are rebuilt at once.
    void setNetworkOnline(bool online);
    // Rebuilds both connections now when the node is switched on (after a sleep its
    // connections are stale), without waiting out a reconnection delay.
    QCoro::Task<void> rebuildConnections();
    // Switched on, and waiting for the network to return.
    bool isWaitingForNetwork() const { return _switchedOn && _networkOffline; }

Q_SIGNALS:
    void waitingForNetworkChanged();
    void retryChanged();

Q_SIGNALS:
    // Each step of each task, from its arrival to its on-chain recording.
    void taskProgress(const norvane::TaskEvent& event);
    // The user's switch (setActive), not the reconnections after a gateway close.
    void switched(bool active);

private:
    using Connection = std::shared_ptr<WebSocketConnection>;

    // `quiet`: an attempt of its own, without the overlay that blocks the window.
    QCoro::Task<void> activate(bool active, bool quiet = false);
    QCoro::Task<Connection> openConnection(QString canisterId, QString label, quint64 activation);
    QCoro::Task<void> watchNodeConnection(quint64 activation);
    // The current activation failed: try again later, or stay off.
    QCoro::Task<void> retryAfter(ConnectionFailure failure, QString reason,
                                 std::optional<QString> notice);
    void setPendingRetry(std::optional<QString> reason, QDeadlineTimer at = {});
    void onConnectionError(const QString& label, quint64 activation, const QString& error);
    void onConnectionClosed(quint64 activation);
    void disposeConnections(bool rpcFirst);
    // Ends the current activation where it stands: connections closed, no handler,
    // watchdog or reconnection wait of it acts any more.
    void standDown();
    void setSwitchedOn(bool on);
    // The overlay is shared with other controllers and counts its holders: this
    // controller holds it at most once, however many of its ways out dismiss it.
    void showOverlay();
    void dismissOverlay();
    void startStablePeriod(quint64 activation);
    QCoro::Task<void> runScrapeTask(quint64 task, QString type, QString url);
    QCoro::Task<void> deliverResult(quint64 task, QString result, QString contentType,
                                    std::optional<qint64> scrapeMs);
    // Sends the result message; reports the task delivered once it is sent.
    QCoro::Task<void> announceResult(Connection rpc, QString fileId, TaskEvent delivered);
    void report(TaskEvent event);

    AppCubit* _appCubit;
    HomeRepository* _homeRepository;
    InternetIdentityService* _internetIdentityService;
    WalletCubit* _walletCubit;
    LoadingOverlay* _overlay;
    HomeTimings _timings;
    std::unique_ptr<DownloadSpeedTest> _speedTest;
    std::unique_ptr<AccountDataLoader> _accountData;
    std::unique_ptr<NetworkQualityMonitor> _networkQuality;
    // Tasks received by this process, and the task whose result scrapData holds.
    quint64 _tasksReceived = 0;
    quint64 _resultTask = 0;
    RetryPolicy _retry;
    QTimer _stableTimer;
    quint64 _activation = 0;
    bool _holdsOverlay = false;
    bool _switchingOn = false;
    // Trying again after a failure: why, and when (while waiting) the next attempt starts.
    std::optional<QString> _retryReason;
    QDeadlineTimer _retryAt;
    // The user's switch, which a lost network or a failed connection does not turn off.
    bool _switchedOn = false;
    bool _networkOffline = false;
    ScrapingGate* _scrapingGate = nullptr;
    // Every wait of this controller's coroutines. Last, so it goes first: the waits end
    // while everything else is still in place, and no coroutine acts on the controller after.
    TaskScope _waits;
};

} // namespace norvane
