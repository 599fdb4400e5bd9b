#include "feature/app/presentation/cubit/app_cubit.h"

#include "core/env/env.h"
#include "core/error/norvane_error.h"
#include "core/logger/log.h"
#include "core/overlay/loading_overlay.h"
#include "core/storage/store_errors.h"
#include "feature/app/data/datasources/auth_local_data_source.h"
#include "feature/app/data/store_keys.h"
#include "feature/app/domain/repositories/auth_repository.h"
#include "feature/app/services/internet_identity_service.h"
#include "feature/app/services/twitter_service.h"

#include <QUrlQuery>
#include <vector>

namespace norvane {

AppCubit::AppCubit(AuthRepository* authRepository, AuthLocalDataSource* localDataSource,
                   InternetIdentityService* internetIdentityService, LoadingOverlay* overlay,
                   QObject* parent)
    : BaseCubit<AppState>(AppState{}, parent)
    , _authRepository(authRepository)
    , _localDataSource(localDataSource)
    , _internetIdentityService(internetIdentityService)
    , _overlay(overlay) {}

void AppCubit::_noticeStoreFailure(const std::exception& error) {
    if (dynamic_cast<const StoreUnreadableError*>(&error)) {
        Q_EMIT notice(QStringLiteral(
            "Your saved sign-in could not be read. It was kept aside; sign in again to go on."));
    } else if (dynamic_cast<const KeyStoreUnavailableError*>(&error)) {
        Q_EMIT notice(QStringLiteral(
            "The system key store is not answering. Your identity is kept and comes back "
            "once the key store is unlocked and answers."));
    } else if (dynamic_cast<const KeyFileUnreadableError*>(&error)) {
        Q_EMIT notice(errorText(error) %
                      QStringLiteral(". Your identity is kept and nothing was changed; sign in "
                                     "again once the file can be read."));
    } else if (const auto* damaged = dynamic_cast<const KeyFileDamagedError*>(&error)) {
        if (_damagedKeyFile != damaged->keyFile()) {
            _damagedKeyFile = damaged->keyFile();
            Q_EMIT damagedKeyFileChanged();
        }
        Q_EMIT notice(u"The store key file " % damaged->keyFile() %
                      QStringLiteral(" is damaged, so your saved sign-in cannot be opened. Both "
                                     "are left as they are. To go on with a new identity, "
                                     "start afresh (you are asked before anything is set "
                                     "aside)."));
    } else if (const auto* full = dynamic_cast<const StoreWriteError*>(&error)) {
        Q_EMIT notice(full->message() %
                      QStringLiteral(". Nothing was saved; free some space and sign in again."));
    }
}

QCoro::Task<void> AppCubit::onStart() {
    const OverlayScope overlay(_overlay);
    try {
        publish(state().copyWith({.status = RequestStatus::loading, .appAction = AppAction::none}));
        const auto session = co_await _authRepository->getAuthSession();
        if (session) {
            publish(state().copyWith({.status = RequestStatus::success,
                                      .iid = session->iid,
                                      .twitter = session->twitter,
                                      .isLoggedIn = true}));
        } else {
            publish(state().copyWith({.status = RequestStatus::initial, .isLoggedIn = false}));
        }
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("Failed to Validate Auth session ") % errorText(e),
                   errorTrace(e));
        _noticeStoreFailure(e);
    }
}

QCoro::Task<void> AppCubit::startAfreshWithoutTheDamagedStore() {
    if (_damagedKeyFile.isEmpty()) {
        co_return;
    }
    try {
        const QStringList kept = co_await _localDataSource->setAsideForAFreshStart();
        _damagedKeyFile.clear();
        Q_EMIT damagedKeyFileChanged();
        Q_EMIT notice(u"The old store and key file were kept as " %
                      kept.join(QStringLiteral(" and ")) %
                      QStringLiteral(". Start signs in with a new identity."));
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("Cannot start afresh: ") % errorText(e), errorTrace(e));
        Q_EMIT notice(QStringLiteral("Cannot start afresh: ") % errorText(e));
    }
}

QCoro::Task<void> AppCubit::internetIdentityLogin() {
    try {
        co_await loginDummyUser();
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("Failed to launch ICP Auth ") % errorText(e), errorTrace(e));
        _noticeStoreFailure(e);
    }
}

QCoro::Task<void> AppCubit::loginDummyUser() {
    // Errors go to the caller (internetIdentityLogin logs them).
    const auto publicKey = co_await _localDataSource->readSecureData(storeKeys::pubKeySaved);
    const auto seed = co_await _localDataSource->readSecureData(storeKeys::privKeySaved);
    // Named before the co_await: GCC 12 destroys temporaries of a co_await expression
    // twice.
    const bool savedPair = publicKey && seed;
    std::optional<QString> savedPublicKey = savedPair ? publicKey : std::nullopt;
    std::optional<QString> savedSeed = savedPair ? seed : std::nullopt;
    DeviceSignIn signIn = co_await _internetIdentityService->deviceSignIn(std::move(savedPublicKey),
                                                                          std::move(savedSeed));
    // Asked for together, so the store applies them in this order in one replace.
    std::vector<QCoro::Task<void>> writes;
    writes.push_back(_localDataSource->writeValue(storeKeys::pubKeySaved, signIn.publicKeyDerHex));
    writes.push_back(_localDataSource->writeValue(storeKeys::privKeySaved, signIn.seedHex));
    writes.push_back(_localDataSource->writeValue(storeKeys::pubKey, signIn.publicKeyDerHex));
    writes.push_back(_localDataSource->writeValue(storeKeys::privKey, signIn.seedHex));
    writes.push_back(
        _localDataSource->writeValue(storeKeys::principalId, signIn.entity.principalId));
    for (const auto& write : writes) {
        co_await write;
    }
    publish(state().copyWith({.appAction = AppAction::successLoginIID,
                              .iid = signIn.entity,
                              .newIdentity = signIn.identity}));
}

QCoro::Task<void> AppCubit::internetIdentityManualLogin(QUrl uri) {
    const auto identity = state().newIdentity;
    if (!identity) {
        co_return;
    }
    const OverlayScope overlay(_overlay);
    try {
        const auto entity = co_await _authRepository->fetchAgent(identity, QUrlQuery(uri));
        if (entity) {
            publish(state().copyWith({.appAction = AppAction::successLoginIID, .iid = entity}));
        }
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("Fetch Agent Error: ") % errorText(e), errorTrace(e));
    }
}

QCoro::Task<void> AppCubit::twitterLoginV2() {
    const OverlayScope overlay(_overlay);
    try {
        const auto answer =
            co_await _authRepository->getTwitterOauthToken(appEnv().callbackAddress());
        const auto token = answer.constFind(QStringLiteral("oauth_token"));
        if (token == answer.constEnd()) {
            throw NorvaneError(QStringLiteral("The request-token answer has no oauth_token"));
        }
        const QString authorizeUrl = TwitterService::getAuthorizeUrl(*token);
        publish(state().copyWith({.appAction = AppAction::requestTwitterLogin,
                                  .iid = state().iid,
                                  .twitterAuthUrl = authorizeUrl}));
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("Failed to fetch Twitter oauth_token: ") % errorText(e),
                   errorTrace(e));
    }
}

QCoro::Task<void> AppCubit::twitterLoginData(QUrl url) {
    const QUrlQuery query(url);
    const QString verifier =
        query.queryItemValue(QStringLiteral("oauth_verifier"), QUrl::FullyDecoded);
    if (verifier.isEmpty()) {
        // The user denied the access or left X's page: no token to exchange. Asking X
        // anyway would earn a 401, which signs the user out.
        Log::info(QStringLiteral("X authorization was cancelled"));
        publish(state().copyWith({.appAction = AppAction::none,
                                  .iid = state().iid,
                                  .newIdentity = state().newIdentity,
                                  .twitter = state().twitter}));
        Q_EMIT notice(QStringLiteral("X authorization was cancelled"));
        co_return;
    }
    const OverlayScope overlay(_overlay);
    try {
        const QString token =
            query.queryItemValue(QStringLiteral("oauth_token"), QUrl::FullyDecoded);
        const TwitterEntity twitter =
            co_await _authRepository->getTwitterAccessToken(token, verifier);
        // Named before the co_await: GCC 12 destroys a braced temporary argument of a
        // co_await expression without having copied it properly.
        AuthSessionDto session{twitter, state().iid};
        co_await _authRepository->setAuthSession(std::move(session));
        publish(state().copyWith({.status = RequestStatus::success,
                                  .appAction = AppAction::successLoginTwitter,
                                  .iid = state().iid,
                                  .twitter = twitter,
                                  .isLoggedIn = true}));
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("Failed to link the X account: ") % errorText(e), errorTrace(e));
    }
}

QCoro::Task<void> AppCubit::onLogout() {
    publish(state().copyWith({.appAction = AppAction::successLogout, .isLoggedIn = false}));
    try {
        co_await _authRepository->onLogout();
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("Failed to clear the session: ") % errorText(e), errorTrace(e));
    }
    publish(state().copyWith({.appAction = AppAction::none}));
}

} // namespace norvane
