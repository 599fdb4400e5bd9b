// The X account link against the devnet's X API, which checks every signature on its
// own: the three-legged flow through the session controller ends signed in with the
// account stored; a cancelled authorisation asks X nothing; a 401 from X signs the user
// out.
#include "core/env/env.h"
#include "core/logger/error_logger.h"
#include "core/network/network.h"
#include "core/overlay/loading_overlay.h"
#include "core/storage/encrypted_file_store.h"
#include "core/storage/secure_storage.h"
#include "devnet_process.h"
#include "feature/app/data/datasources/auth_local_data_source.h"
#include "feature/app/data/repositories/auth_repository_impl.h"
#include "feature/app/data/store_keys.h"
#include "feature/app/presentation/cubit/app_cubit.h"
#include "feature/app/services/internet_identity_service.h"
#include "feature/app/services/twitter_service.h"
#include "temporary_home.h"
#include "x_approval.h"

#include "core/async/task.h"
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace norvane;
using norvane::test::DevnetProcess;

class XLinkTest : public QObject {
    Q_OBJECT

private:
    DevnetProcess _devnet{{u"x"_qs, u"faults"_qs}};
    QTemporaryDir _folder;
    QString _xUrl;
    std::unique_ptr<EncryptedFileStore> _store;
    std::unique_ptr<AuthLocalDataSource> _local;
    std::unique_ptr<SecureStorage> _storage;
    std::unique_ptr<Network> _network;
    std::unique_ptr<TwitterService> _twitter;
    std::unique_ptr<InternetIdentityService> _identity;
    std::unique_ptr<AuthRepositoryImpl> _repository;
    std::unique_ptr<AppCubit> _cubit;
    LoadingOverlay _overlay;

    QString requestTokenOf(const QString& authorizeUrl) {
        return QUrlQuery(QUrl(authorizeUrl)).queryItemValue(u"oauth_token"_qs);
    }

private Q_SLOTS:
    // Errors are appended to the error log in the background; the log's reader queues
    // behind those writes, so the test's home folder is left complete for its removal.
    void cleanupTestCase() { QCoro::waitFor(ErrorLogger::readLogs()); }

    void initTestCase() {
        norvane::test::useTemporaryHome(_folder);
        const QString failure = _devnet.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        _xUrl = _devnet.url(u"x"_qs, u"X API and pages"_qs);
        QVERIFY(!_xUrl.isEmpty());
    }

    void init() {
        QFile::remove(_folder.path() + u"/store.bin");
        _store = std::make_unique<EncryptedFileStore>(
            _folder.path() + u"/store.bin",
            MasterKeyProvider(_folder.path() + u"/store.key", MasterKeyProvider::Backend::file));
        _local = std::make_unique<AuthLocalDataSource>(SecureStorage(*_store));
        NetworkOptions options;
        options.baseUrl = _xUrl;
        options.twitterApiBaseUrl = _xUrl;
        _storage = std::make_unique<SecureStorage>(*_store);
        _network = std::make_unique<Network>(_storage.get(), options);
        QCoro::waitFor(_network->initialize());
        const auto secrets = _devnet.clientSecrets();
        _twitter = std::make_unique<TwitterService>(
            _network.get(),
            TwitterAppCredentials{secrets.value(u"NORVANE_TWITTER_CONSUMER_KEY"_qs),
                                  secrets.value(u"NORVANE_TWITTER_CONSUMER_SECRET"_qs)});
        _identity = std::make_unique<InternetIdentityService>(_local.get());
        _repository =
            std::make_unique<AuthRepositoryImpl>(_twitter.get(), _identity.get(), _local.get());
        _cubit =
            std::make_unique<AppCubit>(_repository.get(), _local.get(), _identity.get(), &_overlay);
        _network->setUnauthorizedHandler([cubit = _cubit.get()] { cubit->onLogout(); });
    }

    void threeLeggedFlowSignsIn() {
        QCoro::waitFor(_cubit->twitterLoginV2());
        QCOMPARE(_cubit->state().appAction, AppAction::requestTwitterLogin);
        const QString authorizeUrl = _cubit->state().twitterAuthUrl.value_or(QString());
        // The static address names the configured X host; the token is what the page needs.
        QVERIFY2(authorizeUrl.startsWith(appEnv().twitterApiBaseUrl() +
                                         u"/oauth/authorize?oauth_token="),
                 qPrintable(authorizeUrl));
        const QString token = requestTokenOf(authorizeUrl);
        QVERIFY(!token.isEmpty());

        QString error;
        const QUrl callback = test::approveOnXPage(_xUrl, token, u"norvane_dev"_qs, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(callback.scheme(), u"norvanenetwork"_qs);
        QVERIFY(QUrlQuery(callback).hasQueryItem(u"oauth_verifier"_qs));

        QCoro::waitFor(_cubit->twitterLoginData(callback));
        const AppState& state = _cubit->state();
        QVERIFY(state.isLoggedIn);
        QCOMPARE(state.appAction, AppAction::successLoginTwitter);
        QCOMPARE(state.status, RequestStatus::success);
        QVERIFY(state.twitter);
        QCOMPARE(state.twitter->screenName, u"norvane_dev"_qs);
        QVERIFY(state.twitter->userId > 0);
        QVERIFY(!state.twitter->userName.isEmpty());
        QVERIFY(state.twitter->thumbnail.startsWith(_xUrl));
        QVERIFY(!state.twitter->authToken.isEmpty() && !state.twitter->authTokenSecret.isEmpty());
        QVERIFY(!_overlay.isVisible());

        const auto stored = QCoro::waitFor(_store->read(storeKeys::twitterSession));
        QVERIFY(stored);
        QCOMPARE(stored->toUtf8(), state.twitter->toJson());
        const TwitterEntity restored =
            TwitterEntity::fromJson(QJsonDocument::fromJson(stored->toUtf8()).object());
        QCOMPARE(restored.userId, state.twitter->userId);

        // The access token signs the profile request again on its own.
        const QJsonObject profile = QCoro::waitFor(
            _twitter->getTwitterUserInfo(state.twitter->authToken, state.twitter->authTokenSecret));
        QCOMPARE(profile.value(u"screen_name"_qs).toString(), u"norvane_dev"_qs);
        QVERIFY(profile.contains(u"email"_qs)); // include_email was signed and honoured
    }

    void cancelledAuthorisationAsksNothingAndSignsNobodyOut_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("denied") << u"denied=%1"_qs;
        QTest::newRow("window left") << u"oauth_token=%1"_qs;
        QTest::newRow("empty verifier") << u"oauth_token=%1&oauth_verifier="_qs;
    }

    void cancelledAuthorisationAsksNothingAndSignsNobodyOut() {
        QFETCH(QString, query);
        QCoro::waitFor(_store->write(storeKeys::twitterSession, u"{}"_qs));
        int signOuts = 0;
        _network->setUnauthorizedHandler([&signOuts] { ++signOuts; });
        QCoro::waitFor(_cubit->twitterLoginV2());
        const QString token = requestTokenOf(_cubit->state().twitterAuthUrl.value_or(QString()));
        QVERIFY(!token.isEmpty());
        const qsizetype logged = QCoro::waitFor(ErrorLogger::readLogs()).size();
        QSignalSpy notices(_cubit.get(), &AppCubit::notice);

        // X hands back without a verifier: no access-token request, so no 401 from X.
        QCoro::waitFor(
            _cubit->twitterLoginData(QUrl(u"norvanenetwork://nodeapp?"_qs + query.arg(token))));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.constFirst().constFirst().toString(), u"X authorization was cancelled"_qs);
        QCOMPARE(_cubit->state().appAction, AppAction::none);
        QVERIFY(!_cubit->state().twitter);
        QCOMPARE(signOuts, 0);
        QVERIFY(QCoro::waitFor(_store->read(storeKeys::twitterSession)));
        QCOMPARE(QCoro::waitFor(ErrorLogger::readLogs()).size(), logged);
        QVERIFY(!_overlay.isVisible());

        // The request token was never spent: approving it afterwards still links.
        QString error;
        const QUrl callback = test::approveOnXPage(_xUrl, token, u"norvane_dev"_qs, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCoro::waitFor(_cubit->twitterLoginData(callback));
        QCOMPARE(_cubit->state().appAction, AppAction::successLoginTwitter);
        QCOMPARE(signOuts, 0);
    }

    void xErrorsFailTheRequestTokenStep() {
        _devnet.fault(u"x"_qs, QJsonObject{{u"status"_qs, 503}});
        QCoro::waitFor(_cubit->twitterLoginV2());
        QCOMPARE(_cubit->state().appAction, AppAction::none);
        QVERIFY(!_cubit->state().twitterAuthUrl);
        QVERIFY(!_overlay.isVisible());

        // A wrong consumer secret: X cannot verify the signature and answers 401.
        int signOuts = 0;
        _network->setUnauthorizedHandler([&signOuts] { ++signOuts; });
        TwitterService wrongSecret(
            _network.get(), {_devnet.clientSecrets().value(u"NORVANE_TWITTER_CONSUMER_KEY"_qs),
                             u"not-the-secret"_qs});
        const auto attempt = [&]() -> QCoro::Task<QString> {
            try {
                co_await wrongSecret.getTwitterOauthToken(appEnv().callbackAddress());
            } catch (const std::exception& e) {
                co_return QString::fromUtf8(e.what());
            }
            co_return QString();
        };
        const QString failure = QCoro::waitFor(attempt());
        QVERIFY2(failure.contains(u"401"), qPrintable(failure));
        QCOMPARE(signOuts, 1);
    }
};

QTEST_GUILESS_MAIN(XLinkTest)
#include "x_link_test.moc"
