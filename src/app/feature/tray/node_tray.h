#pragma once

#include "feature/tray/tray_status.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWindow>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace norvane {

class AppCubit;
class HomeCubit;
class NodeStatusLine;
class ProfileSettings;
class UpdateWatcher;
class XSessionHealth;

// The client's tray icon: its look and tooltip follow the node, its menu opens the
// window, switches the node and quits. While the profile setting asks for it and a tray
// exists, closing the main window hides it instead of ending the client.
class NodeTray : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(bool available READ isAvailable CONSTANT)
public:
    NodeTray(AppCubit* session, HomeCubit* node, ProfileSettings* settings,
             std::function<void()> open, std::function<void()> quit, QObject* parent = nullptr);
    ~NodeTray() override;

    // Whether the desktop has a tray to show the icon in.
    static bool isAvailable();

    // Whether closing the main window now leaves the client running in the tray.
    bool keepsRunningOnClose() const;

    // From now on a close of `window` hides it while keepsRunningOnClose().
    void watchClose(QWindow* window);
    // X's session pausing scraping needs the user too.
    void followXSession(XSessionHealth* xSession);
    // The tooltip also says when a newer version was installed.
    void followUpdates(UpdateWatcher* updates);
    // The tooltip says what the node is doing in the status line's words.
    void followStatusLine(NodeStatusLine* statusLine);
    // The client ends: the window closes as any other.
    void letWindowClose() { _ending = true; }

    TrayStatus status() const { return _status; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void switchNode();

    AppCubit* _session;
    HomeCubit* _node;
    ProfileSettings* _settings;
    std::function<void()> _open;
    QIcon _applicationIcon;
    QMenu _menu;
    QAction* _openAction;
    QAction* _switchAction;
    QAction* _quitAction;
    QSystemTrayIcon _icon;
    QPointer<QWindow> _window;
    QPointer<XSessionHealth> _xSession;
    QPointer<UpdateWatcher> _updates;
    QPointer<NodeStatusLine> _statusLine;
    TrayInputs _inputs;
    TrayStatus _status = TrayStatus::Off;
    std::optional<TrayStatus> _iconStatus;
    bool _wantedOn = false;
    bool _ending = false;
};

} // namespace norvane
