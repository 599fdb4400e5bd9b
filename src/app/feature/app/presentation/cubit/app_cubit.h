#pragma once

#include "core/cubit/base_cubit.h"
#include "feature/app/presentation/cubit/app_state.h"

#include "core/async/task.h"
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <exception>

namespace norvane {

class AuthLocalDataSource;
class AuthRepository;
class InternetIdentityService;
class LoadingOverlay;

// The session controller. Operations never let an error escape: they log it and leave
// the state as documented.
class AppCubit : public BaseCubit<AppState> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(int status READ statusValue NOTIFY stateChanged)
    Q_PROPERTY(int appAction READ appActionValue NOTIFY stateChanged)
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY stateChanged)
    Q_PROPERTY(bool hasTwitter READ hasTwitter NOTIFY stateChanged)
    Q_PROPERTY(QString principalId READ principalId NOTIFY stateChanged)
    Q_PROPERTY(QString twitterAuthUrl READ twitterAuthUrl NOTIFY stateChanged)
    Q_PROPERTY(QString twitterScreenName READ twitterScreenName NOTIFY stateChanged)
    Q_PROPERTY(QString twitterUserName READ twitterUserName NOTIFY stateChanged)
    Q_PROPERTY(QString twitterThumbnail READ twitterThumbnail NOTIFY stateChanged)
    // The store's key file when it was found damaged: the screens offer a fresh start.
    Q_PROPERTY(QString damagedKeyFile READ damagedKeyFile NOTIFY damagedKeyFileChanged)
public:
    AppCubit(AuthRepository* authRepository, AuthLocalDataSource* localDataSource,
             InternetIdentityService* internetIdentityService, LoadingOverlay* overlay,
             QObject* parent = nullptr);

    QCoro::Task<void> onStart();
    QCoro::Task<void> internetIdentityLogin();
    QCoro::Task<void> loginDummyUser();
    QCoro::Task<void> internetIdentityManualLogin(QUrl uri);
    QCoro::Task<void> twitterLoginV2();
    QCoro::Task<void> twitterLoginData(QUrl url);
    QCoro::Task<void> onLogout();
    // Sets a store whose key file is damaged aside, for a sign-in with a new identity.
    QCoro::Task<void> startAfreshWithoutTheDamagedStore();

    // The same operations for the screens, started without waiting.
    Q_INVOKABLE void start() { onStart(); }
    Q_INVOKABLE void signIn() { internetIdentityLogin(); }
    Q_INVOKABLE void signInWithLink(const QUrl& uri) { internetIdentityManualLogin(uri); }
    Q_INVOKABLE void linkTwitter() { twitterLoginV2(); }
    Q_INVOKABLE void finishTwitterLink(const QUrl& url) { twitterLoginData(url); }
    Q_INVOKABLE void logout() { onLogout(); }
    // Only once the user confirmed it.
    Q_INVOKABLE void startAfresh() { startAfreshWithoutTheDamagedStore(); }

    int statusValue() const { return static_cast<int>(state().status); }
    int appActionValue() const { return static_cast<int>(state().appAction); }
    bool isLoggedIn() const { return state().isLoggedIn; }
    bool hasTwitter() const { return state().twitter.has_value(); }
    QString principalId() const { return state().iid ? state().iid->principalId : QString(); }
    QString twitterAuthUrl() const { return state().twitterAuthUrl.value_or(QString()); }
    QString twitterScreenName() const {
        return state().twitter ? state().twitter->screenName : QString();
    }
    QString twitterUserName() const {
        return state().twitter ? state().twitter->userName : QString();
    }
    const QString& damagedKeyFile() const { return _damagedKeyFile; }
    QString twitterThumbnail() const {
        return state().twitter ? state().twitter->thumbnail : QString();
    }

Q_SIGNALS:
    // A notice for the user: the store could not be read, or its key store is silent.
    void notice(const QString& message);
    void damagedKeyFileChanged();

private:
    // Tells the user of a failure of the store itself; other failures are only logged.
    void _noticeStoreFailure(const std::exception& error);

    AuthRepository* _authRepository;
    AuthLocalDataSource* _localDataSource;
    InternetIdentityService* _internetIdentityService;
    LoadingOverlay* _overlay;
    QString _damagedKeyFile;
};

} // namespace norvane
