// The node controller's state rules and the spacing of its reconnections.
#include "core/cubit/base_cubit.h"
#include "feature/home/presentation/cubit/home_state.h"
#include "feature/home/presentation/cubit/reconnect_backoff.h"

#include <QSignalSpy>
#include <QTest>

using namespace norvane;
using namespace std::chrono_literals;

namespace {

// The node controller's publishing, without its services.
class NodeStates : public BaseCubit<HomeState> {
public:
    NodeStates()
        : BaseCubit(HomeState{}) {}
    using BaseCubit::publish;
};

} // namespace

class HomeStateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void copyWithKeepsEveryFieldButTheNotice() {
        HomeState state;
        state.isActive = true;
        state.scrapData = QStringLiteral("[]");
        state.internetPing = 12;
        state.snackbarMessage = QStringLiteral("Can't connect to RPC Service");

        const HomeState next = state.copyWith({.internetSpeed = 3.5});
        QCOMPARE(next.internetSpeed, 3.5);
        QVERIFY(next.isActive);
        QCOMPARE(next.scrapData, std::optional(QStringLiteral("[]")));
        QCOMPARE(next.internetPing, 12);
        QVERIFY(!next.snackbarMessage);
        // Optional fields cannot be cleared by leaving them out.
        QCOMPARE(next.copyWith({}).scrapData, std::optional(QStringLiteral("[]")));
    }

    void theSameNoticeTwiceIsPublishedOnce() {
        NodeStates states;
        QSignalSpy published(&states, &BaseCubitNotifier::stateChanged);
        const auto notice = QStringLiteral("Failed to connect to Node Service");
        states.publish(states.state().copyWith({.snackbarMessage = notice}));
        states.publish(states.state().copyWith({.snackbarMessage = notice}));
        QCOMPARE(published.count(), 1);
        QCOMPARE(states.state().snackbarMessage, std::optional(notice));
        // Any other change is a new state, the notice's removal included.
        states.publish(states.state().copyWith({.internetPing = 7}));
        QCOMPARE(published.count(), 2);
        QVERIFY(!states.state().snackbarMessage);
    }

    void setOffKeepsAccountFiguresAndClearsTheRest() {
        HomeState state;
        state.status = RequestStatus::success;
        state.userDataEntity = UserDataEntity{};
        state.userDataEntity->balance = 4.5;
        state.isActive = true;
        state.isScraping = true;
        state.internetSpeed = 80;
        state.internetPing = 9;
        RewardHistoryEntity row;
        row.reward = 2;
        state.rewardHistories = {row};
        state.scrapData = QStringLiteral("null");
        state.snackbarMessage = QStringLiteral("x");
        state.startScrapingTime = QDateTime::currentDateTime();
        state.reconnectAttempts = 3;

        const HomeState off = state.setOff();
        QCOMPARE(off.status, RequestStatus::success);
        QCOMPARE(off.userDataEntity, state.userDataEntity);
        QCOMPARE(off.internetSpeed, 80.0);
        QCOMPARE(off.internetPing, 9);
        QCOMPARE(off.rewardHistories, state.rewardHistories);
        QVERIFY(!off.isActive && !off.isScraping);
        QVERIFY(!off.scrapData && !off.snackbarMessage && !off.startScrapingTime);
        QVERIFY(!off.nodeWebSocket && !off.rpcWebsocket);
        QCOMPARE(off.reconnectAttempts, 0);
    }

    void backoffDoublesUpToTheCapWithJitterThenGivesUp_data() {
        QTest::addColumn<double>("random");
        QTest::addColumn<QList<qint64>>("delays");
        // base 1 s, cap 5 s, four attempts: ceilings 1, 2, 4, 5 s.
        QTest::newRow("least jitter") << 0.0 << QList<qint64>{500, 1000, 2000, 2500};
        QTest::newRow("most jitter") << 0.999 << QList<qint64>{999, 1999, 3998, 4997};
    }

    void backoffDoublesUpToTheCapWithJitterThenGivesUp() {
        QFETCH(double, random);
        QFETCH(QList<qint64>, delays);
        ReconnectBackoff backoff({.base = 1s, .cap = 5s, .maxAttempts = 4},
                                 [random] { return random; });
        for (const qint64 expected : delays) {
            const auto delay = backoff.nextDelay();
            QVERIFY(delay);
            QCOMPARE(delay->count(), expected);
        }
        QVERIFY(!backoff.nextDelay());
        backoff.reset();
        QCOMPARE(backoff.nextDelay()->count(), delays.first());
    }

    void backoffNeverOverflowsOnLongRuns() {
        ReconnectBackoff backoff({.base = 1s, .cap = 30s, .maxAttempts = 200},
                                 [] { return 0.999; });
        for (int i = 0; i < 199; ++i) {
            backoff.nextDelay();
        }
        const auto last = backoff.nextDelay();
        QVERIFY(last && *last <= 30s && *last >= 15s);
    }
};

QTEST_GUILESS_MAIN(HomeStateTest)
#include "home_state_test.moc"
