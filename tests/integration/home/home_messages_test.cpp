// What the node controller does with the messages the network sends: reward notices
// (figures, history reload, nothing recorded without a delivered result), tasks while
// another runs, and values that are not numbers.
#include "core/logger/error_logger.h"
#include "feature/home/presentation/cubit/home_cubit.h"
#include "feature/utils/task_address_fence.h"
#include "feature/utils/web_view_profile.h"
#include "home_fixture.h"
#include "logged_errors.h"

#include <QApplication>
#include <QJsonArray>
#include <QTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

using namespace norvane;

namespace {

QJsonObject notice(const QString& type, const QJsonObject& values) {
    QJsonObject message = values;
    message.insert(u"function"_qs, u"NOTIFICATION"_qs);
    message.insert(u"type"_qs, type);
    return message;
}

} // namespace

class HomeMessagesTest : public QObject {
    Q_OBJECT

private:
    test::HomeFixture _fixture{{u"replica"_qs}, HomeTimings{}};

    HomeCubit& home() { return _fixture.home(); }

    static bool errorLogged(const QString& start) {
        const QStringList messages = test::loggedErrors();
        return std::any_of(messages.cbegin(), messages.cend(),
                           [&start](const QString& message) { return message.startsWith(start); });
    }

private Q_SLOTS:
    void initTestCase() {
        const QString failure = _fixture.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void cleanupTestCase() { QCoro::waitFor(ErrorLogger::readLogs()); }

    // A history reload starts (and shows the overlay) before the message's handling
    // returns, so counting the overlay's appearances shows every reload a notice began.
    void onlyNoticesOfPostsAndProfilesReloadTheHistory() {
        QVERIFY(!home().state().userDataEntity);
        QVERIFY(home().state().rewardHistories.isEmpty());
        int reloads = 0;
        const QMetaObject::Connection counting =
            connect(&_fixture.overlay(), &LoadingOverlay::visibleChanged, this,
                    [this, &reloads] { reloads += _fixture.overlay().isVisible() ? 1 : 0; });
        const HomeState before = home().state();
        QCoro::waitFor(home().onWebsocketMessage(
            u"NODE"_qs, notice(u"TWITTER_FOLLOW_LIST"_qs, {{u"balance"_qs, u"12.5"_qs}})));
        QCOMPARE(reloads, 0);
        QCOMPARE(home().state(), before);

        // Without account data only the history reloads.
        QCoro::waitFor(home().onWebsocketMessage(
            u"NODE"_qs, notice(u"TWITTER_POST"_qs, {{u"balance"_qs, u"12.5"_qs}})));
        QCOMPARE(reloads, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!home().state().rewardHistories.isEmpty(), 20000);
        QVERIFY(!home().state().userDataEntity);
        disconnect(counting);
    }

    void theFiguresFollowTheNoticeAndNothingIsRecordedWithoutAResult() {
        QCoro::waitFor(home().getUserData());
        QVERIFY(home().state().userDataEntity);
        QVERIFY(!home().state().scrapData);
        // This devnet has no chain: any recording ends in a logged failure before the
        // notice's handling returns.
        QCoro::waitFor(home().onWebsocketMessage(
            u"NODE"_qs, notice(u"TWITTER_PROFILE"_qs, {{u"balance"_qs, u"12.5"_qs},
                                                       {u"todaysEarning"_qs, u"3"_qs},
                                                       {u"earning"_qs, u"2"_qs}})));
        QCOMPARE(home().state().userDataEntity->balance, 12.5);
        QCOMPARE(home().state().userDataEntity->todaysEarnings, 3.0);
        QVERIFY(!errorLogged(u"Failed on Storing/Minting"_qs));
        // Only the balance given: today's earnings stay.
        QCoro::waitFor(home().onWebsocketMessage(
            u"NODE"_qs, notice(u"TWITTER_POST"_qs, {{u"balance"_qs, u"14"_qs}})));
        QCOMPARE(home().state().userDataEntity->balance, 14.0);
        QCOMPARE(home().state().userDataEntity->todaysEarnings, 3.0);
        QVERIFY(!errorLogged(u"Failed to Update User Balance"_qs));
        QVERIFY(!errorLogged(u"Failed on Storing/Minting"_qs));

        // With a delivered result the same notice does record it (and fails here),
        // so the absence above is no accident of the observation.
        QList<TaskEvent> steps;
        const QMetaObject::Connection watching =
            connect(&home(), &HomeCubit::taskProgress, this,
                    [&steps](const TaskEvent& event) { steps.append(event); });
        QCoro::waitFor(home().sendTwitterMessage(u"[]"_qs));
        QVERIFY(home().state().scrapData);
        QCoro::waitFor(home().onWebsocketMessage(
            u"NODE"_qs, notice(u"TWITTER_PROFILE"_qs, {{u"earning"_qs, u"2"_qs}})));
        QVERIFY(errorLogged(u"Failed on Storing/Minting"_qs));
        disconnect(watching);
        // Stored without an RPC connection to announce it, rewarded, then the recording
        // failed: each step reported, with what the ledger keeps of it.
        QCOMPARE(steps.size(), 3);
        QCOMPARE(steps.at(0).stage, TaskEvent::Stage::uploadFailed);
        QCOMPARE(steps.at(0).reason, u"stored, but not announced: the node was switched off"_qs);
        QVERIFY(!steps.at(0).fileId.isEmpty());
        QCOMPARE(steps.at(0).resultBytes.value_or(-1), qint64(2));
        QCOMPARE(steps.at(1).stage, TaskEvent::Stage::rewarded);
        QCOMPARE(steps.at(1).reward.value_or(0), 2.0);
        QCOMPARE(steps.at(2).stage, TaskEvent::Stage::recordingFailed);
        QVERIFY(!steps.at(2).reason.isEmpty());
        QVERIFY(steps.at(2).recordTx.isEmpty());
    }

    void aValueThatIsNoNumberIsLoggedAndChangesNothing() {
        QCoro::waitFor(home().getUserData());
        const HomeState before = home().state();
        QCoro::waitFor(home().onWebsocketMessage(
            u"NODE"_qs, notice(u"TWITTER_POST"_qs, {{u"balance"_qs, u"twelve"_qs}})));
        QCOMPARE(home().state().userDataEntity, before.userDataEntity);
        QTRY_VERIFY(errorLogged(u"Failed to Update User Balance Invalid number: twelve"_qs));
    }

    void aTaskWhileAnotherRunsIsDropped() {
        QList<TaskEvent> steps;
        connect(&home(), &HomeCubit::taskProgress, this,
                [&steps](const TaskEvent& event) { steps.append(event); });
        // A page on this machine that never answers, allowed to task pages for the test.
        WebViewProfile::fence()->allowOrigin(QUrl(u"http://127.0.0.1:9"_qs));
        const QJsonObject task{{u"function"_qs, u"TWITTER_SCRAPE"_qs},
                               {u"type"_qs, u"PLAIN"_qs},
                               {u"url"_qs, u"http://127.0.0.1:9/page"_qs}};
        QCoro::waitFor(home().onWebsocketMessage(u"NODE"_qs, task));
        QVERIFY(home().state().isScraping);
        const auto started = home().state().startScrapingTime;
        QTest::qWait(20);
        QCoro::waitFor(home().onWebsocketMessage(u"NODE"_qs, task));
        QCOMPARE(home().state().startScrapingTime, started);
        // The unreachable page ends the task without a result, which frees the worker.
        QTRY_VERIFY_WITH_TIMEOUT(!home().state().isScraping, 30000);

        // Both arrivals, the drop of the second and why the first was given up.
        QCOMPARE(steps.size(), 4);
        QCOMPARE(steps.at(0).stage, TaskEvent::Stage::received);
        QCOMPARE(steps.at(0).kind, u"PLAIN"_qs);
        QCOMPARE(steps.at(0).url, u"http://127.0.0.1:9/page"_qs);
        const quint64 first = steps.at(0).task;
        QCOMPARE(steps.at(1).stage, TaskEvent::Stage::received);
        QCOMPARE(steps.at(1).task, first + 1);
        QCOMPARE(steps.at(2).stage, TaskEvent::Stage::dropped);
        QCOMPARE(steps.at(2).task, first + 1);
        QCOMPARE(steps.at(2).reason, u"another task was running"_qs);
        QCOMPARE(steps.at(3).stage, TaskEvent::Stage::abandoned);
        QCOMPARE(steps.at(3).task, first);
        QVERIFY2(steps.at(3).reason.contains(u"did not load"), qPrintable(steps.at(3).reason));
        QVERIFY(steps.at(3).scrapeMs.value_or(-1) >= 0);
        disconnect(&home(), &HomeCubit::taskProgress, this, nullptr);
    }
};

int main(int argc, char** argv) {
    QtWebEngineQuick::initialize();
    QApplication app(argc, argv);
    HomeMessagesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "home_messages_test.moc"
