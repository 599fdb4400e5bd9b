#pragma once

#include <QList>
#include <QObject>
#include <QUrl>
#include <memory>

namespace norvane {

class AppCubit;
class DesktopWebview;

// The X login window: a visible web view on the shared browser profile showing X's
// authorisation page. It prints every address it is about to load (without its
// query) and catches the redirect to the client's callback address: it closes the
// window, reports the address with callbackCaught() and, given the session
// controller, finishes the link with AppCubit.twitterLoginData. Each open() opens a
// window of its own.
//
// QML (a singleton of Norvane.Services):  TwitterLoginWindow.open(Session.twitterAuthUrl)
class TwitterLoginWindow : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
public:
    explicit TwitterLoginWindow(AppCubit* session = nullptr, QObject* parent = nullptr);
    ~TwitterLoginWindow() override;

    // Opens a window on the authorisation page. False (with the reason logged) when no
    // window can be shown.
    Q_INVOKABLE bool open(const QUrl& authorizeUrl);
    // Closes every window this object opened, without reporting anything.
    Q_INVOKABLE void close();

    bool isOpen() const { return !_windows.isEmpty(); }
    // The window opened last, for tests.
    DesktopWebview* currentWindow() const;

    // Whether an address is the client's callback address (its deep-link scheme).
    static bool isCallbackAddress(const QUrl& url);
    // "Redirect login url: " and the address without its query.
    static QString redirectLine(const QUrl& url);

Q_SIGNALS:
    void callbackCaught(const QUrl& url);
    // The user closed a window before the callback came.
    void closedByUser();
    void isOpenChanged();

private:
    // True to let the window load the address.
    bool onNavigation(DesktopWebview* window, const QUrl& url);
    void release(DesktopWebview* window);

    AppCubit* _session;
    QList<DesktopWebview*> _windows;
};

} // namespace norvane
