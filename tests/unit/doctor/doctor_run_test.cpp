// The doctor's runner and report: all checks at once, each under its own time-out, a
// thrown error or silence reported as a failure with the check's next step, lines aligned
// and free of secrets, the summary, and the wording of amounts and clock offsets.
#include "core/async/trigger.h"
#include "core/logger/secret_redactor.h"
#include "feature/doctor/doctor_checks.h"
#include "feature/doctor/doctor_run.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QTest>

using namespace norvane;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(CheckVerdict)
Q_DECLARE_METATYPE(CheckLine)

namespace {

DoctorCheck answering(QString name, std::chrono::milliseconds after, CheckResult result,
                      std::chrono::milliseconds timeout = 5s) {
    return {std::move(name), timeout, [after, result]() -> QCoro::Task<CheckResult> {
                co_await QCoro::sleepFor(after);
                co_return result;
            }};
}

CheckLine line(const char* name, CheckVerdict verdict) {
    return {QString::fromUtf8(name), {verdict, u"detail"_qs, u"Do this."_qs}};
}

} // namespace

class DoctorRunTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void checksRunTogetherAndSilenceOrErrorsFail() {
        // The first check reports how many checks had started before it ended.
        auto started = std::make_shared<int>(0);
        // The silent check answers only once the test lets it go, long after its time-out.
        Trigger release;
        auto silentEnded = std::make_shared<bool>(false);
        const auto silent = [&release, silentEnded]() -> QCoro::Task<CheckResult> {
            co_await qCoro(&release, &Trigger::fired);
            *silentEnded = true;
            co_return CheckResult::passed(u"never seen"_qs);
        };
        DoctorCheck counting{u"slow but in time"_qs, 5s, [started]() -> QCoro::Task<CheckResult> {
                                 ++*started;
                                 co_await QCoro::sleepFor(300ms);
                                 co_return CheckResult::passed(QString::number(*started));
                             }};
        const auto counted = [started](DoctorCheck check) {
            return DoctorCheck{check.name, check.timeout,
                               [started, check] {
                                   ++*started;
                                   return check.run();
                               },
                               check.whatToDo};
        };
        QList<DoctorCheck> checks{
            counting,
            counted({u"silent"_qs, 300ms, silent, u"Wait for it."_qs}),
            counted({u"throws"_qs, 5s,
                     []() -> QCoro::Task<CheckResult> {
                         co_await QCoro::sleepFor(10ms);
                         throw std::runtime_error("the peer hung up");
                     }}),
            counted(answering(u"warns at once"_qs, 0ms, CheckResult::warned(u"low"_qs))),
        };
        auto task = runChecks(checks);
        const QList<CheckLine> lines = QCoro::waitFor(task);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0].name, u"slow but in time"_qs);
        QVERIFY(lines[0].result.verdict == CheckVerdict::pass);
        // Every check had started while the first still ran.
        QCOMPARE(lines[0].result.detail, u"4"_qs);
        QVERIFY(lines[1].result.verdict == CheckVerdict::fail);
        QCOMPARE(lines[1].result.detail, u"no answer within 0.3 s"_qs);
        QCOMPARE(lines[1].result.nextStep, u"Wait for it."_qs);
        QVERIFY(lines[2].result.verdict == CheckVerdict::fail);
        QCOMPARE(lines[2].result.detail, u"the peer hung up"_qs);
        // A check without a next step of its own still tells what to do.
        QVERIFY(!lines[2].result.nextStep.isEmpty());
        QVERIFY(lines[3].result.verdict == CheckVerdict::warn);
        QVERIFY(lines[3].result.nextStep.isEmpty());
        QVERIFY(anyFailed(lines));
        QVERIFY(!anyFailed({lines[0], lines[3]}));
        // The abandoned check may still end after the report; its late answer goes nowhere.
        release.fire();
        QTRY_VERIFY(*silentEnded);
    }

    void reportLinesAreAlignedAndRedacted() {
        SecretRedactor::instance().add(u"hunter2-password"_qs);
        const QStringList text = reportLines(
            {{u"clock"_qs, CheckResult::passed(u"offset +0.1 s"_qs)},
             {u"log database"_qs, CheckResult::failed(u"refused hunter2-password\nsecond line"_qs,
                                                      u"Set a password other than "
                                                      u"hunter2-password."_qs)},
             {u"disk space"_qs, CheckResult::warned(u"900 MB free"_qs)}});
        QCOMPARE(text, (QStringList{
                           u"PASS clock:        offset +0.1 s"_qs,
                           u"FAIL log database: refused [secret] second line"_qs,
                           u"                   What to do: Set a password other than [secret]."_qs,
                           u"WARN disk space:   900 MB free"_qs,
                           u"1 passed, 1 failed: log database; 1 warning: disk space"_qs,
                       }));
    }

    void summary_data() {
        QTest::addColumn<QList<CheckLine>>("lines");
        QTest::addColumn<QString>("summary");
        using V = CheckVerdict;
        QList<CheckLine> nineAndOne;
        for (int i = 0; i < 9; ++i) {
            nineAndOne.append(line("clock", V::pass));
        }
        nineAndOne.append(line("gateway", V::fail));
        QTest::newRow("one failed") << nineAndOne << u"9 passed, 1 failed: gateway"_qs;
        QTest::newRow("all passed")
            << QList<CheckLine>{line("clock", V::pass), line("chain", V::pass)} << u"2 passed"_qs;
        QTest::newRow("three failed, two warned")
            << QList<CheckLine>{line("gateway", V::fail), line("chain", V::fail),
                                line("disk space", V::warn), line("X session", V::fail),
                                line("key store", V::warn)}
            << u"0 passed, 3 failed: gateway, chain and X session; 2 warnings: disk space and "
               u"key store"_qs;
        QTest::newRow("nothing checked") << QList<CheckLine>{} << u"0 passed"_qs;
    }

    void summary() {
        QFETCH(QList<CheckLine>, lines);
        QFETCH(QString, summary);
        QCOMPARE(summaryLine(lines), summary);
        QCOMPARE(reportLines(lines).constLast(), summary);
    }

    void chainAmountWording_data() {
        QTest::addColumn<QString>("wei");
        QTest::addColumn<qint64>("chainId");
        QTest::addColumn<QString>("text");
        QTest::newRow("Monad test network")
            << u"9999876500000000000000"_qs << qint64(10143) << u"9,999.8765 MON"_qs;
        QTest::newRow("cut to four decimals")
            << u"1234567890000000000"_qs << qint64(10143) << u"1.2345 MON"_qs;
        QTest::newRow("whole coins") << u"3000000000000000000"_qs << qint64(143) << u"3 MON"_qs;
        QTest::newRow("a little, shown whole")
            << u"12"_qs << qint64(10143) << u"0.000000000000000012 MON"_qs;
        QTest::newRow("nothing") << u"0"_qs << qint64(10143) << u"0 MON"_qs;
        QTest::newRow("a million")
            << u"1000000000000000000000000"_qs << qint64(10143) << u"1,000,000 MON"_qs;
        QTest::newRow("another chain")
            << u"500000000000000000"_qs << qint64(1) << u"0.5 coins of chain 1"_qs;
    }

    void chainAmountWording() {
        QFETCH(QString, wei);
        QFETCH(qint64, chainId);
        QFETCH(QString, text);
        QCOMPARE(chainAmountText(wei, chainId), text);
    }

    void clockWording_data() {
        QTest::addColumn<qint64>("offsetMs");
        QTest::addColumn<QString>("detail");
        QTest::newRow("in step") << qint64(40)
                                 << u"this computer's clock agrees with the IC's certified time"_qs;
        QTest::newRow("ahead") << qint64(-1500)
                               << u"this computer's clock is 1.5 s ahead of the IC's certified "
                                  u"time"_qs;
        QTest::newRow("minutes behind")
            << qint64(600'000)
            << u"this computer's clock is 10 min behind the IC's certified time; the IC refuses "
               u"calls more than 5 minutes off"_qs;
    }

    void clockWording() {
        QFETCH(qint64, offsetMs);
        QFETCH(QString, detail);
        const CheckResult result = clockVerdict(offsetMs);
        QCOMPARE(result.detail, detail);
        QCOMPARE(result.nextStep.isEmpty(), result.verdict != CheckVerdict::fail);
    }

    void clockThresholds_data() {
        QTest::addColumn<qint64>("offsetMs");
        QTest::addColumn<CheckVerdict>("verdict");
        QTest::newRow("in step") << qint64(0) << CheckVerdict::pass;
        QTest::newRow("30 s behind") << qint64(-30'000) << CheckVerdict::pass;
        QTest::newRow("just over 30 s ahead") << qint64(30'001) << CheckVerdict::warn;
        QTest::newRow("4 min behind") << qint64(-240'000) << CheckVerdict::warn;
        QTest::newRow("just over 4 min behind") << qint64(-240'001) << CheckVerdict::fail;
        QTest::newRow("an hour ahead") << qint64(3'600'000) << CheckVerdict::fail;
    }

    void clockThresholds() {
        QFETCH(qint64, offsetMs);
        QFETCH(CheckVerdict, verdict);
        QVERIFY(clockVerdict(offsetMs).verdict == verdict);
    }
};

QTEST_GUILESS_MAIN(DoctorRunTest)
#include "doctor_run_test.moc"
