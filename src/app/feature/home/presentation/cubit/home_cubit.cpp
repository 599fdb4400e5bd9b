#include "feature/home/presentation/cubit/home_cubit.h"

#include "core/async/detached.h"
#include "core/env/env.h"
#include "core/error/norvane_error.h"
#include "core/logger/log.h"
#include "core/network/web_socket_connection.h"
#include "core/overlay/loading_overlay.h"
#include "feature/app/presentation/cubit/app_cubit.h"
#include "feature/home/data/reward_history_call.h"
#include "feature/home/data/speed_test/download_speed_test.h"
#include "feature/home/presentation/account/account_data_loader.h"
#include "feature/home/presentation/cubit/connection_failure_reason.h"
#include "feature/home/presentation/network_quality/network_quality_monitor.h"

#include <QPointer>
#include <QStringBuilder>
#include <array>
#include <ic/identity/ed25519_identity.h>

namespace norvane {

namespace {

const QString rpcLabel = QStringLiteral("RPC");
const QString nodeLabel = QStringLiteral("NODE");

// A connection is a QObject that may still be inside one of its own handlers when its
// last holder lets go.
std::shared_ptr<WebSocketConnection> shareConnection(WebSocketConnection* connection) {
    return std::shared_ptr<WebSocketConnection>(connection,
                                                [](WebSocketConnection* c) { c->deleteLater(); });
}

} // namespace

HomeCubit::HomeCubit(AppCubit* appCubit, HomeRepository* homeRepository,
                     InternetIdentityService* internetIdentityService, WalletCubit* walletCubit,
                     LoadingOverlay* overlay, HomeTimings timings, QObject* parent)
    : BaseCubit<HomeState>(HomeState{}, parent)
    , _appCubit(appCubit)
    , _homeRepository(homeRepository)
    , _internetIdentityService(internetIdentityService)
    , _walletCubit(walletCubit)
    , _overlay(overlay)
    , _timings(timings)
    , _speedTest(std::make_unique<DownloadSpeedTest>())
    , _retry(timings.retry, timings.reconnect) {
    auto identity = [appCubit] {
        return appCubit->state().iid;
    };
    _accountData = std::make_unique<AccountDataLoader>(homeRepository, overlay, identity,
                                                       getUserRewardHistory);
    connect(_accountData.get(), &AccountDataLoader::statusChanged, this,
            [this](RequestStatus status) { publish(state().copyWith({.status = status})); });
    connect(_accountData.get(), &AccountDataLoader::userDataLoaded, this,
            [this](RequestStatus status, std::optional<UserDataEntity> entity) {
                publish(state().copyWith({.status = status, .userDataEntity = std::move(entity)}));
            });
    connect(_accountData.get(), &AccountDataLoader::rewardHistoriesChanged, this,
            [this](QList<RewardHistoryEntity> rows) {
                publish(state().copyWith({.rewardHistories = std::move(rows)}));
            });

    _networkQuality = std::make_unique<NetworkQualityMonitor>(homeRepository, _speedTest.get(),
                                                              timings.networkQuality);
    connect(_networkQuality.get(), &NetworkQualityMonitor::pingMeasured, this,
            [this](int ping) { publish(state().copyWith({.internetPing = ping})); });
    connect(_networkQuality.get(), &NetworkQualityMonitor::speedMeasured, this,
            [this](double speed) { publish(state().copyWith({.internetSpeed = speed})); });
    connect(_networkQuality.get(), &NetworkQualityMonitor::reportDue, this,
            [this] { startDetached(sendSpeedTestMessage()); });

    _stableTimer.setSingleShot(true);
    // Signed out: nothing of the node goes on trying.
    connect(appCubit, &AppCubit::stateChanged, this, [this] {
        if (!_appCubit->state().iid && _retryReason) {
            standDown();
        }
    });
}

HomeCubit::~HomeCubit() {
    // Nothing may call back into a half-destroyed controller.
    ++_activation;
    disposeConnections(false);
}

QString HomeCubit::getPrincipalId() const {
    const auto& iid = _appCubit->state().iid;
    if (!iid) {
        throw NorvaneError(QStringLiteral("No signed-in identity"));
    }
    return iid->principalId;
}

void HomeCubit::setActiveFromView(bool active) {
    Q_EMIT switchedByUser(active);
    startDetached(setActive(active));
}

void HomeCubit::switchOffWithView() {
    startDetached(setActive(false));
}

bool HomeCubit::isConnecting() const {
    if (state().isActive || isWaitingForNetwork() || isReconnecting()) {
        return false;
    }
    // Switching on holds the overlay until the node is on or has failed.
    return _holdsOverlay && _switchingOn;
}

QCoro::Task<void> HomeCubit::setActive(bool active) {
    // The user's own switch starts a fresh count of reconnections.
    _retry.reset();
    setPendingRetry(std::nullopt);
    setSwitchedOn(active);
    Q_EMIT switched(active);
    co_await activate(active);
}

QCoro::Task<void> HomeCubit::activate(bool active, bool quiet) {
    const quint64 activation = ++_activation;
    _switchingOn = active;
    _stableTimer.stop();
    if (!quiet) {
        showOverlay();
    }
    try {
        disposeConnections(false);
        publish(state().setOff());
        if (active && _networkOffline) {
            // Switched on without a network: it connects once the network returns.
            _switchingOn = false;
            dismissOverlay();
        } else if (active) {
            publish(state().copyWith({.reconnectAttempts = state().reconnectAttempts + 1}));
            co_await connectRPCWebSocket();
        } else {
            dismissOverlay();
        }
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("Error in setActive: ") % errorText(e), errorTrace(e));
        if (activation == _activation) {
            if (active && _retry.keepsTrying() && _switchedOn && _appCubit->state().iid) {
                startDetached(retryAfter(ConnectionFailure::failed,
                                         connectionFailureReason(errorText(e)), std::nullopt));
            } else {
                setPendingRetry(std::nullopt);
                publish(state().setOff());
                dismissOverlay();
            }
        }
    }
}

QCoro::Task<HomeCubit::Connection> HomeCubit::openConnection(QString canisterId, QString label,
                                                             quint64 activation) {
    auto identity = std::make_shared<ic::Ed25519Identity>(ic::Ed25519Identity::generate());
    const auto& iid = _appCubit->state().iid;
    if (!iid) {
        throw NorvaneError(QStringLiteral("No signed-in identity"));
    }
    const QString source = label;
    // A connection is deleted later than its last holder lets go, so it may outlive the
    // controller by a moment: its handlers then find nobody to call.
    const QPointer<HomeCubit> self(this);
    Connection connection = shareConnection(new WebSocketConnection(
        canisterId, iid->agent, identity, iid->principalId, label,
        [self, source, activation](const QJsonObject& message) {
            if (!self) {
                return;
            }
            if (activation != self->_activation) {
                Log::debug(source % QStringLiteral(" message of an earlier activation ignored"));
                return;
            }
            startDetached(self->onWebsocketMessage(source, message));
        },
        [self, source, activation](const QString& error) {
            if (self) {
                self->onConnectionError(source, activation, error);
            }
        },
        [self, activation] {
            if (self) {
                self->onConnectionClosed(activation);
            }
        }));
    connection->bindEvents();
    auto registering = _waits.wait(connection->onOpen());
    co_await registering;
    TaskScope::Sleep settling = _waits.sleep(_timings.registrationSettle);
    co_await settling;
    co_return connection;
}

QCoro::Task<HomeCubit::Connection> HomeCubit::connectRPCWebSocket() {
    const quint64 activation = _activation;
    Connection connection = co_await openConnection(appEnv().rpcCanisterId(), rpcLabel, activation);
    if (activation != _activation) {
        // Switched off or restarted meanwhile: this connection belongs to nobody.
        connection->dispose();
        co_return connection;
    }
    if (connection->isConnected()) {
        publish(state().copyWith({.rpcWebsocket = connection}));
        co_await watchNodeConnection(activation);
    } else {
        // Its registration failed and was reported; nothing else would ever close it.
        connection->dispose();
    }
    co_return connection;
}

QCoro::Task<void> HomeCubit::watchNodeConnection(quint64 activation) {
    TaskScope::Sleep watching = _waits.sleep(_timings.nodeWatchdog);
    co_await watching;
    if (activation != _activation || state().nodeWebSocket) {
        co_return;
    }
    if (_retry.keepsTrying() && _switchedOn) {
        // Detached: the attempts after it do not nest inside this activation.
        startDetached(retryAfter(ConnectionFailure::noNodeConnection, noNodeConnectionReason(),
                                 QStringLiteral("Failed to connect to Node Service")));
        co_return;
    }
    if (state().rpcWebsocket) {
        state().rpcWebsocket->dispose();
    }
    publish(state().setOff());
    dismissOverlay();
    publish(
        state().copyWith({.snackbarMessage = QStringLiteral("Failed to connect to Node Service")}));
}

QCoro::Task<HomeCubit::Connection> HomeCubit::connectNodeWebSocket() {
    const quint64 activation = _activation;
    Connection connection;
    std::optional<QString> failure;
    QString trace;
    try {
        connection = co_await openConnection(appEnv().nodeCanisterId(), nodeLabel, activation);
    } catch (const std::exception& e) {
        failure = errorText(e);
        trace = errorTrace(e);
    }
    if (failure) {
        if (activation != _activation) {
            Log::debug(QStringLiteral("NODE connection of an earlier activation failed: ") %
                       *failure);
            co_return Connection{};
        }
        Log::error(QStringLiteral("Error in connectNodeWebSocket: ") % *failure, trace);
        onConnectionError(nodeLabel, activation, *failure);
        co_return Connection{};
    }
    if (activation != _activation) {
        // A later activation owns the overlay and the state now.
        connection->dispose();
        co_return connection;
    }
    if (connection->isConnected()) {
        // A repeated "Client connect open" replaces the NODE connection: the one it
        // replaces is closed, never left registered without an owner.
        const Connection replaced = state().nodeWebSocket;
        publish(state().copyWith({.isActive = true, .nodeWebSocket = connection}));
        if (replaced && replaced != connection) {
            replaced->dispose();
        }
        setPendingRetry(std::nullopt);
        startStablePeriod(activation);
    } else {
        // Its registration failed and was reported; nothing else would ever close it.
        connection->dispose();
    }
    dismissOverlay();
    co_return connection;
}

void HomeCubit::onConnectionError(const QString& label, quint64 activation, const QString& error) {
    if (activation != _activation) {
        Log::debug(label % QStringLiteral(" connection of an earlier activation failed: ") % error);
        return;
    }
    const QString notice = label == rpcLabel ? QStringLiteral("Can't connect to RPC Service")
                                             : QStringLiteral("Can't connect to Node Service");
    if (_retry.keepsTrying() && _switchedOn) {
        startDetached(
            retryAfter(ConnectionFailure::failed, connectionFailureReason(error), notice));
        return;
    }
    _stableTimer.stop();
    disposeConnections(true);
    setPendingRetry(std::nullopt);
    publish(state().copyWith({.isActive = false, .snackbarMessage = notice}));
    dismissOverlay();
}

void HomeCubit::startStablePeriod(quint64 activation) {
    _stableTimer.disconnect();
    connect(&_stableTimer, &QTimer::timeout, this, [this, activation] {
        if (activation == _activation && state().isActive) {
            _retry.reset();
        }
    });
    _stableTimer.start(_retry.stablePeriod());
}

void HomeCubit::showOverlay() {
    if (!_holdsOverlay) {
        _holdsOverlay = true;
        _overlay->show();
    }
}

void HomeCubit::dismissOverlay() {
    if (_holdsOverlay) {
        _holdsOverlay = false;
        _overlay->dismiss();
    }
}

void HomeCubit::disposeConnections(bool rpcFirst) {
    const Connection rpc = state().rpcWebsocket;
    const Connection node = state().nodeWebSocket;
    for (const Connection& connection : rpcFirst ? std::array{rpc, node} : std::array{node, rpc}) {
        if (connection) {
            connection->dispose();
        }
    }
}

QVariant HomeCubit::userDataEntity() const {
    const auto& entity = state().userDataEntity;
    if (!entity) {
        return {};
    }
    return QVariantMap{
        {QStringLiteral("userPrincipalId"), entity->userPrincipalId},
        {QStringLiteral("balance"), entity->balance},
        {QStringLiteral("todaysEarnings"), entity->todaysEarnings},
        {QStringLiteral("referralCode"), entity->referralCode},
        {QStringLiteral("totalReferral"), entity->totalReferral},
    };
}

QVariantList HomeCubit::rewardHistories() const {
    QVariantList rows;
    rows.reserve(state().rewardHistories.size());
    for (const RewardHistoryEntity& row : state().rewardHistories) {
        rows.append(row.toVariantMap());
    }
    return rows;
}

} // namespace norvane
