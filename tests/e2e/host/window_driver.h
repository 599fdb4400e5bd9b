#pragma once

#include "client_launcher.h"
#include "x_session.h"

#include <QList>
#include <QPoint>
#include <QStringList>

// Drives the program's windows under Xvfb with a window manager as a user does: clicks,
// the main window once managed, and the sign-in through X's login window. Windows of
// other programs on the display (`ignored`, e.g. a tray's) never count as the program's.
class WindowDriver {
public:
    explicit WindowDriver(const XSession& x, QList<quint64> ignored = {});

    // The main window of `client` once it was shown within `shownLimitMs` and the window
    // manager manages it; 0 otherwise.
    quint64 managedWindow(const ClientLauncher::Client& client, int shownLimitMs) const;

    bool click(quint64 window, QPoint at, int button = 1) const;
    // Asks the window manager to close `window`; false when it could not be asked.
    bool closeWindow(quint64 window) const;
    // Closes the main window; `client` must end within `endLimitMs` with exit code 0, the
    // remote log sink's final flush after the close was seen. `output` is what it wrote.
    void closeAndExpectAPromptEnd(const ClientLauncher::Client& client, quint64 window,
                                  int endLimitMs, QString& output) const;

    // A managed window of the program other than its main window, or 0.
    quint64 otherWindow(quint64 mainWindow) const;

    // Signs in with the device identity and links X on the local network's X.
    void signIn(quint64 window) const;
    // "Start", then "Connect with X" until X's login window is on the screen.
    void openLoginWindow(quint64 window) const;
    // Authorises the application on X's page in the login window, which closes with X's
    // answer.
    void authoriseOnX(quint64 mainWindow) const;
    // Cancels on X's page in the login window, which closes with X's refusal.
    void cancelOnX(quint64 mainWindow) const;

private:
    // In the account's name field of X's page, presses `keys`, until the window closes.
    void answerOnX(quint64 mainWindow, const QStringList& keys) const;
    bool isOnTop(quint64 window) const;
    bool isAloneForGood(quint64 mainWindow) const;

    const XSession& _x;
    QList<quint64> _ignored;
};
