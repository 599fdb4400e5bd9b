// The doctor's runner and report: all checks at once, each under its own time-out, a
// thrown error or silence reported as a failure, lines aligned and free of secrets.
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

namespace {

DoctorCheck answering(QString name, std::chrono::milliseconds after, CheckResult result,
                      std::chrono::milliseconds timeout = 5s) {
    return {std::move(name), timeout, [after, result]() -> QCoro::Task<CheckResult> {
                co_await QCoro::sleepFor(after);
                co_return result;
            }};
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
            return DoctorCheck{check.name, check.timeout, [started, check] {
                                   ++*started;
                                   return check.run();
                               }};
        };
        QList<DoctorCheck> checks{
            counting,
            counted({u"silent"_qs, 300ms, silent}),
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
        QVERIFY(lines[2].result.verdict == CheckVerdict::fail);
        QCOMPARE(lines[2].result.detail, u"the peer hung up"_qs);
        QVERIFY(lines[3].result.verdict == CheckVerdict::warn);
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
             {u"log database"_qs, CheckResult::failed(u"refused hunter2-password\nsecond line"_qs)},
             {u"disk space"_qs, CheckResult::warned(u"900 MB free"_qs)}});
        QCOMPARE(text, (QStringList{
                           u"PASS clock:        offset +0.1 s"_qs,
                           u"FAIL log database: refused [secret] second line"_qs,
                           u"WARN disk space:   900 MB free"_qs,
                       }));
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
