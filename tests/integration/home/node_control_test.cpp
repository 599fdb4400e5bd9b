// The node from the command line and after a restart, against a devnet: a command
// switches the node and answers once it is on or off, or says why it cannot; a node the
// user left on comes back on once the saved sign-in is restored, unless the profile
// setting says not to.
#include "core/logger/error_logger.h"
#include "feature/app/data/repositories/auth_repository_impl.h"
#include "feature/app/presentation/cubit/app_cubit.h"
#include "feature/control/control_answer.h"
#include "feature/control/control_request.h"
#include "feature/control/control_service.h"
#include "feature/home/presentation/cubit/home_cubit.h"
#include "feature/profile/profile_settings.h"
#include "feature/resume/node_resume.h"
#include "home_fixture.h"

#include <QTest>

using namespace norvane;
using namespace std::chrono_literals;
using norvane::test::HomeFixture;
using Command = ControlRequest::Command;

namespace {

HomeTimings quickTimings() {
    HomeTimings timings;
    timings.nodeWatchdog = 20s;
    return timings;
}

} // namespace

class NodeControlTest : public QObject {
    Q_OBJECT

private:
    HomeFixture _fixture{{u"replica"_qs, u"gateway"_qs}, quickTimings()};
    std::unique_ptr<ProfileSettings> _settings;
    std::unique_ptr<ControlService> _control;
    std::unique_ptr<NodeResume> _resume;
    int _quits = 0;

    HomeCubit& home() { return _fixture.home(); }

    // Sends `command` and waits for the answer.
    ControlAnswer ask(Command command) {
        std::optional<QByteArray> reply;
        _control->handle(ControlRequest{command}.toJson(),
                         [&reply](const QByteArray& answer) { reply = answer; });
        if (!QTest::qWaitFor([&reply] { return reply.has_value(); }, 120000)) {
            return ControlAnswer::failure(QStringLiteral("no answer"));
        }
        const auto read = ControlAnswer::fromJson(*reply);
        return std::holds_alternative<ControlAnswer>(read)
                   ? std::get<ControlAnswer>(read)
                   : ControlAnswer::failure(u"unreadable: " + std::get<QString>(read));
    }

    // The client starting again: the session restored from the store, with a NodeResume
    // of its own watching.
    void restart() {
        _resume = std::make_unique<NodeResume>(&_fixture.session(), &home(), _settings.get());
        QCoro::waitFor(_fixture.session().onStart());
        QVERIFY(_fixture.session().state().isLoggedIn);
    }

private Q_SLOTS:
    void initTestCase() {
        const QString failure = _fixture.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        _settings = std::make_unique<ProfileSettings>(_fixture.folder() + u"/settings.ini");
        _control =
            std::make_unique<ControlService>(&_fixture.session(), &home(), [this] { ++_quits; });
    }

    void cleanupTestCase() {
        QCoro::waitFor(home().setActive(false));
        QCoro::waitFor(ErrorLogger::readLogs());
    }

    void nodeOnIsRefusedWithoutAnXAccount() {
        // Signed in with the device identity only.
        QVERIFY(_fixture.session().state().iid);
        const ControlAnswer answer = ask(Command::NodeOn);
        QVERIFY(!answer.ok);
        QVERIFY2(answer.error.startsWith(u"No X account"), qPrintable(answer.error));
        QVERIFY(!home().state().isActive && !home().isConnecting());
    }

    void nodeSwitchesOnAndOffAndTheStatusFollows() {
        TwitterEntity account{u"token"_qs, u"secret"_qs, 7, u"Node Runner"_qs, u"runner"_qs, {}};
        QCoro::waitFor(_fixture.authRepository().setAuthSession(
            AuthSessionDto{account, _fixture.session().state().iid}));
        restart();

        const ControlAnswer on = ask(Command::NodeOn);
        QVERIFY2(on.ok, qPrintable(on.error));
        QCOMPARE(on.result.value(u"node").toString(), u"on"_qs);
        QVERIFY(home().state().isActive);
        // A switch from the command line is the user's: it is what a restart resumes.
        QVERIFY(_settings->nodeLeftOn());

        const QJsonObject status = ask(Command::Status).result;
        QCOMPARE(status.value(u"node").toString(), u"on"_qs);
        QCOMPARE(status.value(u"signedIn").toBool(), true);
        QCOMPARE(status.value(u"principal").toString(),
                 _fixture.session().state().iid->principalId);

        // Asked again while on: answered at once.
        QVERIFY(ask(Command::NodeOn).ok);

        const ControlAnswer off = ask(Command::NodeOff);
        QVERIFY2(off.ok, qPrintable(off.error));
        QCOMPARE(off.result.value(u"node").toString(), u"off"_qs);
        QVERIFY(!home().state().isActive);
        QVERIFY(!_settings->nodeLeftOn());
    }

    void aNodeLeftOnComesBackAfterARestart() {
        _settings->setNodeLeftOn(true);
        _settings->setResumeNodeAfterRestart(true);
        restart();
        QVERIFY(home().isConnecting() || home().state().isActive);
        QTRY_VERIFY_WITH_TIMEOUT(home().state().isActive, 60000);
        QCoro::waitFor(home().setActive(false));
    }

    void noResumeWhenTheSettingIsOffOrTheUserSwitchedOff_data() {
        QTest::addColumn<bool>("leftOn");
        QTest::addColumn<bool>("resumeSetting");
        QTest::newRow("setting off") << true << false;
        QTest::newRow("switched off by the user") << false << true;
    }

    void noResumeWhenTheSettingIsOffOrTheUserSwitchedOff() {
        QFETCH(bool, leftOn);
        QFETCH(bool, resumeSetting);
        QVERIFY(!home().state().isActive && !home().isConnecting());
        _settings->setNodeLeftOn(leftOn);
        _settings->setResumeNodeAfterRestart(resumeSetting);
        restart();
        // Resuming would have begun as the restore published its outcome.
        QVERIFY(!home().isConnecting());
        QVERIFY(!home().state().isActive);
    }

    void quitEndsTheClientOnce() {
        const ControlAnswer answer = ask(Command::Quit);
        QVERIFY(answer.ok);
        QCOMPARE(answer.result.value(u"pid").toInteger(), QCoreApplication::applicationPid());
        QTRY_COMPARE(_quits, 1);
    }
};

QTEST_GUILESS_MAIN(NodeControlTest)
#include "node_control_test.moc"
