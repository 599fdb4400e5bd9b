#include "feature/tray/node_tray.h"

#include "feature/app/presentation/cubit/app_cubit.h"
#include "feature/home/presentation/cubit/home_cubit.h"
#include "feature/profile/profile_settings.h"
#include "feature/status/node_status_line.h"
#include "feature/tray/tray_icons.h"
#include "feature/update/update_watcher.h"
#include "feature/x_session/x_session_health.h"

#include <QCloseEvent>
#include <QGuiApplication>

namespace norvane {

NodeTray::NodeTray(AppCubit* session, HomeCubit* node, ProfileSettings* settings,
                   std::function<void()> open, std::function<void()> quit, QObject* parent)
    : QObject(parent)
    , _session(session)
    , _node(node)
    , _settings(settings)
    , _open(std::move(open))
    , _applicationIcon(QGuiApplication::windowIcon()) {
    _openAction = _menu.addAction(QStringLiteral("Open"));
    _switchAction = _menu.addAction(QStringLiteral("Node on"));
    _menu.addSeparator();
    _quitAction = _menu.addAction(QStringLiteral("Quit"));
    connect(_openAction, &QAction::triggered, this, [this] { _open(); });
    connect(_switchAction, &QAction::triggered, this, &NodeTray::switchNode);
    connect(_quitAction, &QAction::triggered, this, std::move(quit));
    connect(&_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    _open();
                }
            });
    _icon.setContextMenu(&_menu);

    connect(session, &AppCubit::stateChanged, this, &NodeTray::refresh);
    connect(node, &HomeCubit::stateChanged, this, &NodeTray::refresh);
    connect(node, &HomeCubit::waitingForNetworkChanged, this, &NodeTray::refresh);
    connect(node, &HomeCubit::retryChanged, this, &NodeTray::refresh);
    connect(node, &HomeCubit::switched, this, [this](bool active) {
        _wantedOn = active;
        refresh();
    });
    refresh();
    _icon.show();
}

NodeTray::~NodeTray() {
    if (_window) {
        _window->removeEventFilter(this);
    }
}

bool NodeTray::isAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool NodeTray::keepsRunningOnClose() const {
    return !_ending && _settings->keepRunningInTray() && _icon.isVisible() && isAvailable();
}

void NodeTray::watchClose(QWindow* window) {
    _window = window;
    window->installEventFilter(this);
}

bool NodeTray::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window && event->type() == QEvent::Close && keepsRunningOnClose()) {
        // Taken here, the close reaches neither the window nor what ends the client.
        event->ignore();
        _window->hide();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void NodeTray::followXSession(XSessionHealth* xSession) {
    _xSession = xSession;
    connect(xSession, &XSessionHealth::changed, this, &NodeTray::refresh);
    refresh();
}

void NodeTray::followUpdates(UpdateWatcher* updates) {
    _updates = updates;
    connect(updates, &UpdateWatcher::changed, this, &NodeTray::refresh);
    refresh();
}

void NodeTray::followStatusLine(NodeStatusLine* statusLine) {
    _statusLine = statusLine;
    connect(statusLine, &NodeStatusLine::changed, this, &NodeTray::refresh);
    refresh();
}

void NodeTray::refresh() {
    const AppState& session = _session->state();
    const HomeState& node = _node->state();
    const bool signedInWithX = session.isWholeSession();
    const bool restoring = !session.isLoggedIn && (session.status == RequestStatus::initial ||
                                                   session.status == RequestStatus::loading);
    _inputs = {.restoring = restoring,
               .signedInWithX = signedInWithX,
               .nodeOn = node.isActive,
               .connecting = _node->isConnecting(),
               .waitingForNetwork = _node->isWaitingForNetwork(),
               .scraping = node.isScraping,
               .wantedOn = _wantedOn,
               .xNeedsSignIn = _xSession && _xSession->needsSignIn(),
               .updatedTo = _updates ? _updates->version() : QString(),
               .reconnecting = _node->isReconnecting(),
               .statusLine = _statusLine ? _statusLine->text() : QString()};
    _status = trayStatus(_inputs);
    std::optional<TrayFigures> figures;
    if (signedInWithX && node.userDataEntity) {
        figures = TrayFigures{node.userDataEntity->balance, node.userDataEntity->todaysEarnings};
    }
    _icon.setToolTip(trayToolTip(_status, _inputs, figures));
    _switchAction->setText(nodeSwitchText(_inputs));
    // Switching on needs an account; switching off is always possible.
    _switchAction->setEnabled(signedInWithX || nodeSwitchTurnsOff(_inputs));
    if (_iconStatus != _status) {
        _iconStatus = _status;
        _icon.setIcon(trayIcon(_applicationIcon, _status));
    }
}

void NodeTray::switchNode() {
    _node->setActiveFromView(!nodeSwitchTurnsOff(_inputs));
}

} // namespace norvane
