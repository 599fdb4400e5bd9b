// X's sign-in wall and locked-account page met by a task of a connected node: the
// task is given up with the reason, scraping pauses and the next task is dropped
// with it while the node stays connected; a sign-in through the X login window ends
// the pause and the next task is delivered.
#include "core/logger/error_logger.h"
#include "core/network/network.h"
#include "core/storage/encrypted_file_store.h"
#include "core/storage/master_key_provider.h"
#include "core/storage/secure_storage.h"
#include "feature/app/data/datasources/auth_local_data_source.h"
#include "feature/app/data/repositories/auth_repository_impl.h"
#include "feature/app/services/internet_identity_service.h"
#include "feature/app/services/twitter_service.h"
#include "feature/home/presentation/cubit/home_cubit.h"
#include "feature/utils/desktop_webview.h"
#include "feature/utils/twitter_login_window.h"
#include "feature/utils/url_schemes.h"
#include "feature/x_session/x_session_health.h"
#include "home_fixture.h"

#include "core/async/detached.h"
#include <QApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>

using namespace norvane;
using namespace std::chrono_literals;
using norvane::test::HomeFixture;

namespace {

// Sets only the pause after a page load; the remaining timings are the defaults.
HomeTimings quickTimings() {
    HomeTimings timings;
    timings.scraping.afterLoad = 1500ms;
    return timings;
}

} // namespace

class XSessionPauseTest : public QObject {
    Q_OBJECT

private:
    HomeFixture _fixture{{u"replica"_qs, u"gateway"_qs, u"x"_qs, u"faults"_qs}, quickTimings()};
    QTemporaryDir _folder;
    // These are pointers because they can be built only once the devnet runs and its address and
    // client secrets are known. Each takes raw pointers to earlier ones, so the declaration order
    // is also the safe order of destruction, last to first.
    std::unique_ptr<EncryptedFileStore> _store;
    std::unique_ptr<SecureStorage> _storage;
    std::unique_ptr<Network> _network;
    std::unique_ptr<TwitterService> _twitter;
    std::unique_ptr<AuthLocalDataSource> _local;
    std::unique_ptr<InternetIdentityService> _identity;
    std::unique_ptr<AuthRepositoryImpl> _repository;
    std::unique_ptr<TwitterLoginWindow> _window;
    std::unique_ptr<XSessionHealth> _health;
    QList<TaskEvent> _events;
    QString _profileUrl;
    QString _followUrl;

    HomeCubit& home() { return _fixture.home(); }

    QString xFault(const QJsonObject& command) {
        return QString::fromUtf8(_fixture.devnet().fault(u"x"_qs, command));
    }

    // Sends a task on the node's connection; the number of the last task seen before.
    quint64 dispatch(const QString& type, const QString& url) {
        // Taken before the send, so that an event arriving during it is not mistaken for an old
        // one. The value is 0 while no event has been seen.
        const quint64 before = _events.isEmpty() ? 0 : _events.constLast().task;
        _fixture.gateway({{u"action"_qs, u"dispatch"_qs}, {u"type"_qs, type}, {u"url"_qs, url}});
        return before;
    }

    // The outcome of the first task after `since`, once it has one.
    std::optional<TaskEvent> outcomeAfter(quint64 since) const {
        // Events are searched from the oldest, and the received stage is skipped because it tells
        // nothing about how the task ended.
        for (const TaskEvent& event : _events) {
            if (event.task > since && event.stage != TaskEvent::Stage::received) {
                return event;
            }
        }
        return std::nullopt;
    }

    // Waits up to 40 s in steps of 50 ms, with the event loop running so that events can arrive.
    // The final lookup returns either the outcome or nothing.
    std::optional<TaskEvent> waitForOutcome(quint64 since) {
        const QDeadlineTimer deadline(40000);
        while (!outcomeAfter(since) && !deadline.hasExpired()) {
            QTest::qWait(50);
        }
        return outcomeAfter(since);
    }

    // What the user does in the X login window: approve the app.
    bool signInThroughTheWindow() {
        // The spy exists before the window opens, so a callback cannot slip by before anyone
        // listens.
        QSignalSpy caught(_window.get(), &TwitterLoginWindow::callbackCaught);
        if (!QCoro::waitFor(_health->openLoginWindow())) {
            return false;
        }
        DesktopWebview* view = _window->currentWindow();
        // The button can be clicked only once the page has loaded. If that takes over 30 s, the
        // sign-in counts as failed.
        QSignalSpy loaded(view->page(), &QWebEnginePage::loadFinished);
        if (!loaded.wait(30000)) {
            return false;
        }
        // The trailing 1 gives the script a plain number as its result, since click() itself
        // returns nothing.
        QCoro::waitFor(view->evaluate(u"document.getElementById('allow').click(); 1"_qs));
        return caught.wait(30000);
    }

private Q_SLOTS:
    void initTestCase() {
        // A skip here also skips the tests of this class and leaves the objects below unbuilt,
        // which cleanupTestCase allows for.
        if (!DesktopWebview::canShowWindows()) {
            QSKIP("The app library is built without QtWebEngineWidgets: no login window");
        }
        // Only the network's first task to a new node comes on its own; the rest are sent
        // by the test.
        _fixture.devnet().setSetting(u"DEVNET_TASK_INTERVAL_MS"_qs, u"3600000"_qs);
        const QString failure = _fixture.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QString xUrl = _fixture.devnet().url(u"x"_qs, u"X API and pages"_qs);
        _profileUrl = xUrl + u"/norvane_dev"_qs;
        _followUrl = xUrl + u"/norvane_dev/followers"_qs;

        // The encrypted store and its key file both sit in the temporary folder, so the sign-in
        // data leaves nothing in the user's own storage.
        _store = std::make_unique<EncryptedFileStore>(
            _folder.path() + u"/store.bin",
            MasterKeyProvider(_folder.path() + u"/store.key", MasterKeyProvider::Backend::file));
        _storage = std::make_unique<SecureStorage>(*_store);
        NetworkOptions options;
        // Both addresses lead to the devnet's X, for the pages as well as for the API calls of the
        // sign-in.
        options.baseUrl = xUrl;
        options.twitterApiBaseUrl = xUrl;
        _network = std::make_unique<Network>(_storage.get(), options);
        QCoro::waitFor(_network->initialize());
        const auto secrets = _fixture.devnet().clientSecrets();
        _twitter = std::make_unique<TwitterService>(
            _network.get(),
            TwitterAppCredentials{secrets.value(u"NORVANE_TWITTER_CONSUMER_KEY"_qs),
                                  secrets.value(u"NORVANE_TWITTER_CONSUMER_SECRET"_qs)});
        // A second SecureStorage over the same store, so the sign-in data and the network's share
        // one file.
        _local = std::make_unique<AuthLocalDataSource>(SecureStorage(*_store));
        _identity = std::make_unique<InternetIdentityService>(_local.get());
        _repository =
            std::make_unique<AuthRepositoryImpl>(_twitter.get(), _identity.get(), _local.get());
        _window = std::make_unique<TwitterLoginWindow>();
        _health = std::make_unique<XSessionHealth>(_repository.get(), _window.get());
        // Followed before the node goes active, so the health object is in place for its first
        // task too.
        _health->follow(&home());
        connect(&home(), &HomeCubit::taskProgress, this,
                [this](const TaskEvent& event) { _events.append(event); });

        // The activation is not awaited; the check below waits for its effect on the state
        // instead.
        startDetached(home().setActive(true));
        QTRY_VERIFY_WITH_TIMEOUT(home().state().isActive, 30000);
        // The network's first task to a new node comes on its own; it goes by first.
        const std::optional<TaskEvent> first = waitForOutcome(0);
        QVERIFY(first);
        // A dropped first task would mean that scraping was paused before any wall had been shown.
        QVERIFY(first->stage != TaskEvent::Stage::dropped);
        QTRY_VERIFY_WITH_TIMEOUT(!home().state().isScraping, 20000);
    }

    // Runs after each row, even a failed one, so that the next starts with X behaving normally.
    void cleanup() { xFault({{u"mode"_qs, u"clear"_qs}}); }

    void cleanupTestCase() {
        // Without the health object the set-up was skipped or failed early, and the node may never
        // have gone active.
        if (!_health) {
            return;
        }
        // The health object holds a plain pointer to the login window, so it has to go first. The
        // remaining web views are closed next, and the node is switched off while the event loop
        // can still run.
        _health.reset();
        _window.reset();
        DesktopWebview::closeAll();
        QCoro::waitFor(home().setActive(false));
        QCoro::waitFor(ErrorLogger::readLogs());
    }

    // Pairs the state the devnet's X is put into with the reason the node has to report for it.
    void aWallPausesScrapingUntilTheUserSignsIn_data() {
        QTest::addColumn<QString>("devnetState");
        QTest::addColumn<QString>("reason");
        QTest::newRow("sign-in wall") << u"signed_out"_qs << u"X signed out"_qs;
        QTest::newRow("locked account") << u"locked"_qs << u"X account locked"_qs;
    }
    void aWallPausesScrapingUntilTheUserSignsIn() {
        QFETCH(QString, devnetState);
        QFETCH(QString, reason);
        // The second row relies on the first having ended its pause by signing in.
        QVERIFY(!_health->paused());
        xFault({{u"mode"_qs, u"session"_qs}, {u"state"_qs, devnetState}});

        const auto walled = waitForOutcome(dispatch(u"TWITTER_PROFILE"_qs, _profileUrl));
        QVERIFY(walled);
        QCOMPARE(walled->stage, TaskEvent::Stage::abandoned);
        QCOMPARE(walled->reason, reason);
        // Checked without a wait: once the outcome has been seen, the pause has to be in force.
        QVERIFY(_health->paused());
        QVERIFY(_health->needsSignIn());
        QCOMPARE(_health->bannerText(), u"X needs you to sign in again"_qs);
        QTRY_VERIFY(!home().state().isScraping);

        // A task of another type and address, to show that the pause holds for more than the task
        // that met the wall. In the first row its reason reads "scraping paused: X signed out".
        const auto dropped = waitForOutcome(dispatch(u"TWITTER_FOLLOW_LIST"_qs, _followUrl));
        QVERIFY(dropped);
        QCOMPARE(dropped->stage, TaskEvent::Stage::dropped);
        QCOMPARE(dropped->reason, u"scraping paused: "_qs + reason);
        QVERIFY(home().state().isActive);
        // Both rows expect the same number, so neither the pause nor the sign-in of the row before
        // may change it.
        QCOMPARE(_fixture.gatewayConnections().size(), 2);

        // The fault has not been cleared at this point; cleanup does that only after the row. So
        // it is the sign-in itself that must lead to the next delivery.
        QVERIFY(signInThroughTheWindow());
        QVERIFY(!_health->paused());
        // The same type and address that met the wall, now expected to give a result with content.
        const auto resumed = waitForOutcome(dispatch(u"TWITTER_PROFILE"_qs, _profileUrl));
        QVERIFY(resumed);
        QVERIFY2(resumed->stage == TaskEvent::Stage::delivered, qPrintable(resumed->reason));
        QVERIFY(resumed->resultBytes.value_or(0) > 0);
    }
};

int main(int argc, char** argv) {
    // Before the application object: the deep-link scheme and the web engine's switches.
    norvane::registerUrlSchemes();
    // Chromium reads these switches when the engine starts. They cut down its own background
    // traffic and turn off GPU use.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--disable-background-networking --disable-component-update --disable-sync "
            "--disable-gpu");
    // Without this variable Qt falls back to the default data folder under the home directory. The
    // two names set next become part of that path.
    qunsetenv("XDG_DATA_HOME");
    QCoreApplication::setOrganizationName(QStringLiteral("norvanenetwork"));
    QCoreApplication::setApplicationName(QStringLiteral("norvanenetwork"));
    QApplication application(argc, argv);
    // Declared after the application, so its web views and network objects are gone before the
    // application is.
    XSessionPauseTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "x_session_pause_test.moc"
