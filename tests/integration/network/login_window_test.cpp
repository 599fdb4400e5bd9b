// The X login window in a real web view: it shows the devnet X's authorisation page,
// the user's approval redirects to the client's callback address, which the window
// catches before the engine opens it; the X session cookie set there is then present
// in a hidden page on the same browser profile.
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
#include "feature/utils/desktop_webview.h"
#include "feature/utils/task_address_fence.h"
#include "feature/utils/twitter_login_window.h"
#include "feature/utils/url_schemes.h"
#include "feature/utils/web_view_profile.h"
#include "web_engine_test_main.h"

#include "core/async/task.h"
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineProfile>

using namespace norvane;
using norvane::test::DevnetProcess;

namespace {

bool waitForLoad(QWebEnginePage* page) {
    QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
    return loaded.wait(30000) && loaded.last().at(0).toBool();
}

} // namespace

class LoginWindowTest : public QObject {
    Q_OBJECT

private:
    DevnetProcess _devnet{{u"x"_qs}};
    QTemporaryDir _folder;
    QString _xUrl;
    std::unique_ptr<EncryptedFileStore> _store;
    std::unique_ptr<SecureStorage> _storage;
    std::unique_ptr<Network> _network;
    std::unique_ptr<TwitterService> _twitter;

    // Whether a hidden page on the shared profile meets X's sign-in wall at this address.
    std::optional<QString> wallShown(const QUrl& url) {
        auto hidden = createDesktopWebview(false);
        hidden->launch(url);
        if (!waitForLoad(hidden->page())) {
            return std::nullopt;
        }
        return QCoro::waitFor(
            hidden->evaluate(u"document.body.innerText.includes('Sign in to X')"_qs));
    }

    QString requestToken() {
        const auto answer =
            QCoro::waitFor(_twitter->getTwitterOauthToken(appEnv().callbackAddress()));
        return answer.value(u"oauth_token"_qs);
    }

private Q_SLOTS:
    // Errors are appended to the error log in the background; the log's reader queues
    // behind those writes, so the test's home folder is left complete for its removal.
    void cleanupTestCase() { QCoro::waitFor(ErrorLogger::readLogs()); }

    void initTestCase() {
        if (!DesktopWebview::canShowWindows()) {
            QSKIP("The app library is built without QtWebEngineWidgets: no visible web view");
        }
        QVERIFY(urlSchemesRegistered());
        // As on X: its pages show a sign-in wall to visitors without a session.
        _devnet.setSetting(u"DEVNET_X_REQUIRE_SESSION"_qs, u"1"_qs);
        const QString failure = _devnet.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        _xUrl = _devnet.url(u"x"_qs, u"X API and pages"_qs);
        // Hidden pages go to this X on this machine only when allowed.
        WebViewProfile::fence()->allowOrigin(QUrl(_xUrl));
        _store = std::make_unique<EncryptedFileStore>(
            _folder.path() + u"/store.bin",
            MasterKeyProvider(_folder.path() + u"/store.key", MasterKeyProvider::Backend::file));
        _storage = std::make_unique<SecureStorage>(*_store);
        NetworkOptions options;
        options.baseUrl = _xUrl;
        options.twitterApiBaseUrl = _xUrl;
        _network = std::make_unique<Network>(_storage.get(), options);
        QCoro::waitFor(_network->initialize());
        const auto secrets = _devnet.clientSecrets();
        _twitter = std::make_unique<TwitterService>(
            _network.get(),
            TwitterAppCredentials{secrets.value(u"NORVANE_TWITTER_CONSUMER_KEY"_qs),
                                  secrets.value(u"NORVANE_TWITTER_CONSUMER_SECRET"_qs)});
    }

    void profileLivesUnderTheApplicationData() {
        QWebEngineProfile* profile = WebViewProfile::shared();
        QCOMPARE(profile, WebViewProfile::shared());
        QVERIFY(!profile->isOffTheRecord());
        QCOMPARE(profile->persistentStoragePath(), getUserDataFolderPath());
        QVERIFY(getUserDataFolderPath().startsWith(QDir::homePath()));
        QVERIFY(getUserDataFolderPath().endsWith(u"/webview2_userdata"));
        QCOMPARE(
            TwitterLoginWindow::redirectLine(QUrl(u"http://x/oauth/authorize?oauth_token=s"_qs)),
            u"Redirect login url: http://x/oauth/authorize"_qs);
        QVERIFY(TwitterLoginWindow::isCallbackAddress(QUrl(u"norvanenetwork://nodeapp?a=1"_qs)));
        QVERIFY(
            !TwitterLoginWindow::isCallbackAddress(QUrl(u"https://x.com/norvanenetwork://"_qs)));
    }

    void approvalIsCaughtAndTheSessionShared() {
        AuthLocalDataSource local{SecureStorage(*_store)};
        InternetIdentityService identity(&local);
        AuthRepositoryImpl repository(_twitter.get(), &identity, &local);
        LoadingOverlay overlay;
        AppCubit session(&repository, &local, &identity, &overlay);

        // Before the sign-in, a hidden page meets the wall.
        const QUrl walled(_xUrl + u"/norvane_dev/followers");
        QCOMPARE(wallShown(walled), std::optional<QString>(u"true"_qs));

        const QString token = requestToken();
        QVERIFY(!token.isEmpty());
        TwitterLoginWindow window(&session);
        QSignalSpy caught(&window, &TwitterLoginWindow::callbackCaught);
        QSignalSpy userClosed(&window, &TwitterLoginWindow::closedByUser);
        QVERIFY(window.open(QUrl(_xUrl + u"/oauth/authorize?oauth_token=" + token)));
        QVERIFY(window.isOpen());
        DesktopWebview* view = window.currentWindow();
        QVERIFY(view->isVisible());
        QVERIFY(waitForLoad(view->page()));
        QCOMPARE(view->page()->url().path(), u"/oauth/authorize"_qs);

        // The user approves: the form posts, X answers with a page that refreshes to the
        // callback address.
        const auto clicked = QCoro::waitFor(
            view->evaluate(u"document.getElementById('allow').click(); 'clicked'"_qs));
        QCOMPARE(clicked, std::optional<QString>(u"\"clicked\""_qs));
        QVERIFY(caught.wait(30000));
        const QUrl callback = caught[0][0].toUrl();
        QCOMPARE(callback.scheme(), u"norvanenetwork"_qs);
        QCOMPARE(QUrlQuery(callback).queryItemValue(u"oauth_token"_qs), token);
        QVERIFY(!QUrlQuery(callback).queryItemValue(u"oauth_verifier"_qs).isEmpty());
        QVERIFY(!window.isOpen());
        QCOMPARE(userClosed.size(), 0);
        QCOMPARE(caught.size(), 1);

        // The window handed the address to the session controller, which finished the
        // link.
        QTRY_VERIFY_WITH_TIMEOUT(session.state().isLoggedIn, 15000);
        QCOMPARE(session.state().appAction, AppAction::successLoginTwitter);
        QCOMPARE(session.state().twitter->screenName, u"norvane_dev"_qs);
        QVERIFY(QCoro::waitFor(_store->read(storeKeys::twitterSession)));

        // A hidden page on the same profile is signed in to X as well.
        auto hidden = createDesktopWebview(false);
        QVERIFY(!hidden->isVisible());
        hidden->launch(QUrl(_xUrl + u"/home"));
        QVERIFY(waitForLoad(hidden->page()));
        const auto viewer = QCoro::waitFor(hidden->evaluate(
            u"(document.querySelector('[data-testid=AppTabBar_Profile_Link]') || {}).textContent || ''"_qs));
        QCOMPARE(viewer, std::optional<QString>(u"\"@norvane_dev\""_qs));
        QCOMPARE(wallShown(walled), std::optional<QString>(u"false"_qs));
    }

    void closingTheWindowReportsNoCallback() {
        TwitterLoginWindow window;
        QSignalSpy caught(&window, &TwitterLoginWindow::callbackCaught);
        QSignalSpy userClosed(&window, &TwitterLoginWindow::closedByUser);
        QVERIFY(window.open(QUrl(_xUrl + u"/oauth/authorize?oauth_token=" + requestToken())));
        QVERIFY(waitForLoad(window.currentWindow()->page()));
        // A second press opens a window of its own.
        QVERIFY(window.open(QUrl(_xUrl + u"/home")));
        DesktopWebview* second = window.currentWindow();
        second->close();
        QCOMPARE(userClosed.size(), 1);
        QVERIFY(window.isOpen());
        window.close();
        QVERIFY(!window.isOpen());
        QTest::qWait(200);
        QCOMPARE(caught.size(), 0);
    }
};

int main(int argc, char** argv) {
    // The deep-link scheme is registered before the application object exists.
    norvane::registerUrlSchemes();
    return norvane::test::runWebEngineTest(argc, argv,
                                           [] { return std::make_unique<LoginWindowTest>(); });
}

#include "login_window_test.moc"
