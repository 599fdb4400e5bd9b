// Account data and network quality without servers: the records' reading rules, the
// 30-day reward history, the date and uptime texts, the server list, the download test's
// addresses and formula, and the loaders the node controller drives.
#include "core/logger/error_logger.h"
#include "core/overlay/loading_overlay.h"
#include "feature/home/data/entities/decimal_text.h"
#include "feature/home/data/entities/reward_history_entity.h"
#include "feature/home/data/entities/speed_test_server.h"
#include "feature/home/data/entities/user_data_entity.h"
#include "feature/home/data/home_remote_data_source.h"
#include "feature/home/data/speed_test/download_speed_test.h"
#include "feature/home/domain/home_repository.h"
#include "feature/home/domain/reward_history_window.h"
#include "feature/home/presentation/account/account_data_loader.h"
#include "feature/home/presentation/network_quality/network_quality_monitor.h"
#include "feature/home/presentation/network_quality/network_quality_report.h"
#include "feature/utils/date_utils.h"
#include "temporary_home.h"

#include "core/async/task.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace norvane;

namespace {

// Malformed text gives an empty object and no error, so a slip in one of the literals shows up as
// missing fields.
QJsonObject object(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

// 7 March 2025, 15:00 local time.
const QDateTime now(QDate(2025, 3, 7), QTime(15, 0));

// Milliseconds × 1000 give the microseconds an entity holds. Assignment and completion get the
// same time, since the window tests look at the completion only; the job ID is the label by which
// describe() tells the rows apart.
RewardHistoryEntity rewardAt(const QDateTime& at, double reward, const QString& jobID) {
    const qint64 micros = at.toMSecsSinceEpoch() * 1000;
    return {micros, micros, reward, u"TWITTER_POST"_qs, jobID, u"me"_qs, u"completed"_qs, u"u"_qs};
}

// Turns each row into a line such as "2025-03-07 a", the day and the job ID. The rows keep their
// order, so comparing the lines checks the sorting as well.
QStringList describe(const QList<RewardHistoryEntity>& rows) {
    QStringList lines;
    for (const auto& row : rows) {
        lines.append(normalizeDate(row.completeAt()) % u' ' % row.jobID);
    }
    return lines;
}

// Each row goes through its own toJson() and is parsed again, so the answer carries times in
// nanoseconds, the unit the reading code expects.
QJsonValue okAnswer(const QList<RewardHistoryEntity>& rows) {
    QJsonArray records;
    for (const auto& row : rows) {
        records.append(QJsonDocument::fromJson(row.toJson()).object());
    }
    return QJsonObject{{u"ok"_qs, records}};
}

// A home repository answering from fields.
class FakeHomeRepository final : public HomeRepository {
public:
    // Left empty, the request fails with a server error. The field is read at the time of the
    // call, so a test can change the outcome between two loads.
    std::optional<UserDataEntity> userData;
    // Two cases to keep apart: no value makes the request fail, while an empty list is a
    // successful answer that names no server.
    std::optional<QList<SpeedTestServer>> servers;
    // The same for whatever address is asked; 0 stands for a ping that failed.
    int ping = 0;

    QCoro::Task<Either<NetworkError, UserDataEntity>> getUserData() override {
        using Result = Either<NetworkError, UserDataEntity>;
        co_return userData ? Result::right(*userData)
                           : Result::left(NetworkError{ErrorType::server, u"m"_qs, u"e"_qs, {}});
    }
    QCoro::Task<Either<NetworkError, QList<SpeedTestServer>>> getSpeedTestServer() override {
        using Result = Either<NetworkError, QList<SpeedTestServer>>;
        co_return servers ? Result::right(*servers)
                          : Result::left(NetworkError{ErrorType::server, u"m"_qs, u"e"_qs, {}});
    }
    QCoro::Task<int> getSpeedTestPing(QString) override { co_return ping; }
};

} // namespace

class AccountDataTest : public QObject {
    Q_OBJECT

private:
    // A member, so that the folder lasts until the test object goes, after the log's pending
    // writes were waited for in cleanupTestCase().
    QTemporaryDir _home;

private Q_SLOTS:
    // Errors are appended to the error log in the background; the log's reader queues
    // behind those writes, so the test's home folder is left complete for its removal.
    void cleanupTestCase() { QCoro::waitFor(ErrorLogger::readLogs()); }

    // Runs once before the first test, so the home folder is already redirected when something is
    // first written to the error log.
    void initTestCase() { norvane::test::useTemporaryHome(_home); }

    // The amounts arrive as texts: " 12.5 " is trimmed and "1e1" is read as 10. They are written
    // back as texts too, in the form shortestRealText() gives, which is why 10 becomes "10.0". A
    // missing "totalReferral" counts as "0".
    void accountSummaryReading() {
        const UserDataEntity entity = UserDataEntity::fromJson(
            object("{\"user_principal_id\":\"p\",\"balance\":\" 12.5 \",\"todaysEarnings\":"
                   "\"1e1\",\"referralCode\":\"AB12\"}"));
        QCOMPARE(entity.balance, 12.5);
        QCOMPARE(entity.todaysEarnings, 10.0);
        QCOMPARE(entity.totalReferral, u"0"_qs);
        QCOMPARE(entity.toJson(),
                 QByteArray("{\"user_principal_id\":\"p\",\"balance\":\"12.5\",\"todaysEarnings\":"
                            "\"10.0\",\"referralCode\":\"AB12\",\"totalReferral\":\"0\"}"));
        QCOMPARE(UserDataEntity::fromJson(QJsonDocument::fromJson(entity.toJson()).object()),
                 entity);
        // An argument without a value means "keep the old one": the balance changes to 3 and
        // today's earnings stay at 10.
        const UserDataEntity updated = entity.copyWith(3.0, std::nullopt);
        QCOMPARE(updated.balance, 3.0);
        QCOMPARE(updated.todaysEarnings, 10.0);

        // Letters after the number read as 0; a null "totalReferral" as "0".
        const UserDataEntity lenient = UserDataEntity::fromJson(
            object("{\"user_principal_id\":\"p\",\"balance\":\"12abc\",\"todaysEarnings\":\"\","
                   "\"referralCode\":\"\",\"totalReferral\":null}"));
        QCOMPARE(lenient.balance, 0.0);
        QCOMPARE(lenient.totalReferral, u"0"_qs);

        // A text that is no number is forgiven, but a field of the wrong type is not. The three
        // cases are a balance given as a number, a missing principal and a "totalReferral" given
        // as a number.
        for (const char* wrong :
             {"{\"user_principal_id\":\"p\",\"balance\":12.5,\"todaysEarnings\":\"1\","
              "\"referralCode\":\"\"}",
              "{\"balance\":\"1\",\"todaysEarnings\":\"1\",\"referralCode\":\"\"}",
              "{\"user_principal_id\":\"p\",\"balance\":\"1\",\"todaysEarnings\":\"1\","
              "\"referralCode\":\"\",\"totalReferral\":3}"}) {
            QVERIFY_THROWS_EXCEPTION(std::exception, UserDataEntity::fromJson(object(wrong)));
        }
    }

    // After trimming, the whole text has to be a number, otherwise the result is 0. There is no
    // partial reading: "12abc" gives 0 and not 12, and "1,5" gives neither 1.5 nor 1.
    void decimalTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << u"4.5"_qs << 4.5;
        QTest::newRow("signed") << u"-3"_qs << -3.0;
        QTest::newRow("leading point") << u".5"_qs << 0.5;
        QTest::newRow("trailing point") << u"5."_qs << 5.0;
        QTest::newRow("exponent") << u"2.5E-3"_qs << 0.0025;
        QTest::newRow("white space") << u"\t7 \n"_qs << 7.0;
        QTest::newRow("letters") << u"12abc"_qs << 0.0;
        QTest::newRow("hex") << u"0x10"_qs << 0.0;
        QTest::newRow("infinity") << u"Infinity"_qs << 0.0;
        QTest::newRow("comma") << u"1,5"_qs << 0.0;
        // Beyond the largest double, about 1.8e308. The result is 0 and not infinity.
        QTest::newRow("too large") << u"1e999"_qs << 0.0;
        QTest::newRow("empty") << QString() << 0.0;
    }

    void decimalTexts() {
        QFETCH(QString, text);
        QFETCH(double, value);
        // QCOMPARE allows doubles a small relative difference, but against 0 that leaves no room,
        // so the rows expecting 0 do need 0.
        QCOMPARE(parseDecimalText(text), value);
    }

    // Whole numbers keep a ".0" in plain notation. The rows sit on both sides of the changes of
    // notation: 0.000001 is still written out while 1e-7 has an exponent, and 1e20 is written out
    // while 1.5e21 has one, with its plus sign.
    void shortestRealTexts_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 3.0 << u"3.0"_qs;
        QTest::newRow("zero") << 0.0 << u"0.0"_qs;
        QTest::newRow("fraction") << 12.35 << u"12.35"_qs;
        QTest::newRow("negative") << -0.5 << u"-0.5"_qs;
        QTest::newRow("small") << 0.000001 << u"0.000001"_qs;
        QTest::newRow("smaller") << 1e-7 << u"1e-7"_qs;
        QTest::newRow("large whole") << 1e20 << u"100000000000000000000.0"_qs;
        QTest::newRow("larger") << 1.5e21 << u"1.5e+21"_qs;
        // The sum is not the double closest to 0.3, so the text needs all 17 digits to read back
        // as the same value.
        QTest::newRow("shortest") << 0.1 + 0.2 << u"0.30000000000000004"_qs;
    }

    void shortestRealTexts() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(shortestRealText(value), text);
    }

    void rewardRecordReading() {
        // One timestamp is a text and the other a number, and both forms are accepted. They hold
        // nanoseconds, which the entity keeps as microseconds.
        const RewardHistoryEntity row = RewardHistoryEntity::fromJson(object(
            "{\"completeAt\":\"1741359600000000789\",\"assignedAt\":1741359000000001000,"
            "\"reward\":2.5,\"jobType\":\"TWITTER_POST\",\"jobID\":\"job-1\","
            "\"user_principal_id\":\"p\",\"state\":\"completed\",\"target\":\"https://x\"}"));
        // The nanoseconds' last three digits are dropped.
        QCOMPARE(row.completeAtMicros, 1741359600000000LL);
        // The number is far above 2^53, where a double no longer holds each integer. Read through
        // a double, its final 1000 could be lost, so it has to be read as a 64-bit integer.
        QCOMPARE(row.assignedAtMicros, 1741359000000001LL);
        QCOMPARE(row.completeAt(), QDateTime::fromMSecsSinceEpoch(1741359600000));
        QCOMPARE(row.reward, 2.5);
        // Written back as microseconds × 1000, read back the same.
        QVERIFY(row.toJson().startsWith(
            "{\"completeAt\":1741359600000000000,\"assignedAt\":1741359000000001000,"));
        // The round trip is exact because the digits below a microsecond were already dropped at
        // the first reading.
        QCOMPARE(RewardHistoryEntity::fromJson(QJsonDocument::fromJson(row.toJson()).object()),
                 row);
        QCOMPARE(row.toVariantMap().value(u"jobID"_qs), QVariant(u"job-1"_qs));

        // Beyond 64 bits as text, before the epoch, truncated toward zero.
        QCOMPARE(timestampMicros(u"8639999999999999999999"_qs), 8639999999999999999LL);
        // -1500 ns are -1.5 µs and give -1, where rounding down would give -2.
        QCOMPARE(timestampMicros(-1500), -1LL);

        // Gives the exception's text, or an empty one if the value was accepted, so a wrongly
        // accepted value fails the comparisons below.
        const auto failure = [](const QJsonValue& value) {
            try {
                timestampMicros(value);
            } catch (const std::exception& e) {
                return QString::fromUtf8(e.what());
            }
            return QString();
        };
        // The message repeats the value as JSON: a text keeps its quotes, while true, 1.5 and null
        // stand bare.
        QCOMPARE(failure(true), u"Invalid timestamp type: true"_qs);
        QCOMPARE(failure(1.5), u"Invalid timestamp type: 1.5"_qs);
        QCOMPARE(failure(u"12:00"_qs), u"Invalid timestamp type: \"12:00\""_qs);
        QCOMPARE(failure(QJsonValue()), u"Invalid timestamp type: null"_qs);
        // A text made of digits has the right type, so the complaint is about its value: even
        // divided by 1000 it does not fit into 64 bits.
        QVERIFY(failure(u"99999999999999999999999999"_qs).startsWith(u"Invalid timestamp value"));
        // The reward has to be a JSON number, unlike the amounts of the account summary, which
        // have to be texts. The other fields here have accepted types, so the throw is down to the
        // reward.
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 RewardHistoryEntity::fromJson(object(
                                     "{\"completeAt\":1,\"assignedAt\":1,\"reward\":\"2\","
                                     "\"jobType\":\"\",\"jobID\":\"\",\"user_principal_id\":\"\","
                                     "\"state\":\"\",\"target\":\"\"}")));
    }

    // The expected lines run from the oldest day to the newest, while some inputs are in the
    // opposite order. A "-" marks a placeholder for a day without a reward.
    void rewardHistoryWindow_data() {
        QTest::addColumn<QList<RewardHistoryEntity>>("rows");
        QTest::addColumn<QStringList>("history");
        // Goes back one more hour by default, so a reward "0 days ago" lies at 14:00 today, before
        // the 15:00 of `now`.
        const auto daysAgo = [](int days, int hours = 1) {
            return now.addDays(-days).addSecs(-hours * 3600);
        };
        // The rewards fall on 7, 5 and 2 March. The list begins at the oldest of them, not 30 days
        // back, and the gaps on 3, 4 and 6 March are filled, which makes six lines.
        QTest::newRow("three rewards, three placeholders")
            << QList{rewardAt(daysAgo(0), 2, u"a"_qs), rewardAt(daysAgo(2), 1, u"b"_qs),
                     rewardAt(daysAgo(5), 1.5, u"c"_qs)}
            << QStringList{u"2025-03-02 c"_qs, u"2025-03-03 -"_qs, u"2025-03-04 -"_qs,
                           u"2025-03-05 b"_qs, u"2025-03-06 -"_qs, u"2025-03-07 a"_qs};
        // Within a day the time decides: 10:00 comes before 13:00, although the input has them the
        // other way round.
        QTest::newRow("same day kept twice")
            << QList{rewardAt(daysAgo(0, 2), 1, u"late"_qs),
                     rewardAt(daysAgo(0, 5), 1, u"early"_qs)}
            << QStringList{u"2025-03-07 early"_qs, u"2025-03-07 late"_qs};
        // With nothing left inside the window the result is empty, without even a placeholder for
        // today. The default row is added one level up, in rewardHistoryFromAnswer().
        QTest::newRow("31 days ago dropped")
            << QList{rewardAt(now.addDays(-31), 1, u"old"_qs)} << QStringList{};
        // 30 × 86,400 s = 2,592,000 s. The limit itself lies outside the window.
        QTest::newRow("exactly 30 days ago dropped")
            << QList{rewardAt(now.addSecs(-2592000), 1, u"edge"_qs)} << QStringList{};
        // The upper limit is exclusive too: 23 hours ahead is kept, exactly 24 hours ahead is not.
        // Today still gets its placeholder, although the one reward kept is dated tomorrow.
        QTest::newRow("up to a day ahead kept")
            << QList{rewardAt(now.addSecs(23 * 3600), 1, u"ahead"_qs),
                     rewardAt(now.addSecs(86400), 1, u"too far"_qs)}
            << QStringList{u"2025-03-07 -"_qs, u"2025-03-08 ahead"_qs};
        // A dropped reward does not stretch the list: the days are filled from 6 March, the day of
        // the reward that was kept, and not from 40 days back.
        QTest::newRow("old and new")
            << QList{rewardAt(now.addDays(-40), 1, u"old"_qs), rewardAt(daysAgo(1), 1, u"y"_qs)}
            << QStringList{u"2025-03-06 y"_qs, u"2025-03-07 -"_qs};
    }

    void rewardHistoryWindow() {
        QFETCH(QList<RewardHistoryEntity>, rows);
        QFETCH(QStringList, history);
        // The namespace has to be written out, because inside this class the plain name means the
        // test function.
        const auto built = norvane::rewardHistoryWindow(rows, now, u"me"_qs);
        QCOMPARE(describe(built), history);
        // Placeholders carry the asking principal, a reward of 0 and the time of day of `now`, so
        // each of them lies at 15:00 on its day.
        for (const auto& row : built) {
            if (row.jobID == u"-") {
                QCOMPARE(row.reward, 0.0);
                QCOMPARE(row.userPrincipalId, u"me"_qs);
                QCOMPARE(row.state, u"-"_qs);
                QCOMPARE(row.completeAt().time(), now.time());
            }
        }
    }

    // An answer without usable rewards gives a single default row dated today, whether it is an
    // error, an empty list, null or a list of old rewards. A malformed record inside an "ok"
    // answer is different: it throws.
    void rewardHistoryAnswers() {
        const QList<QStringList> defaultRow{QStringList{u"2025-03-07 -"_qs}};
        const auto history = [](const QJsonValue& answer) {
            return describe(rewardHistoryFromAnswer(answer, now, u"me"_qs));
        };
        QCOMPARE(history(QJsonObject{{u"err"_qs, u"not yours"_qs}}), defaultRow[0]);
        QCOMPARE(history(QJsonObject{{u"ok"_qs, QJsonArray{}}}), defaultRow[0]);
        QCOMPARE(history(QJsonValue()), defaultRow[0]);
        // The default row depends on what is left after the window was applied, not on whether the
        // answer had records.
        QCOMPARE(history(okAnswer({rewardAt(now.addDays(-31), 1, u"old"_qs)})), defaultRow[0]);
        // A reward that was kept takes the default row's place; the two do not appear together.
        QCOMPARE(history(okAnswer({rewardAt(now.addSecs(-60), 1, u"x"_qs)})),
                 QStringList{u"2025-03-07 x"_qs});
        const auto defaults = createDefaultReward(u"me"_qs, now);
        QCOMPARE(defaults.size(), 1);
        QCOMPARE(defaults[0].completeAt(), now);
        QCOMPARE(defaults[0].jobType, u"-"_qs);
        // A bad record is not skipped: a timestamp of the wrong type, or below an entry that is no
        // object, fails the reading of the whole answer.
        QVERIFY_THROWS_EXCEPTION(
            std::exception, rewardRowsFromAnswer(QJsonObject{
                                {u"ok"_qs, QJsonArray{QJsonObject{{u"completeAt"_qs, true}}}}}));
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 rewardRowsFromAnswer(QJsonObject{{u"ok"_qs, QJsonArray{1}}}));
    }

    void dateKeyAndUptime() {
        QCOMPARE(normalizeDate(QDateTime(QDate(2025, 3, 7), QTime(23, 59))), u"2025-03-07"_qs);
        // Month and day are padded to two digits, but the year is not padded to four.
        QCOMPARE(normalizeDate(QDateTime(QDate(987, 11, 30), QTime(0, 0))), u"987-11-30"_qs);
        QCOMPARE(activeDuration(59), u"D:00 H:00 M:00"_qs);
        // 86,400 + 3,600 + 60 + 1 s is one of each unit. The leftover second is cut off, as are
        // the 59 s above, which give no minute.
        QCOMPARE(activeDuration(86400 + 3600 + 60 + 1), u"D:01 H:01 M:01"_qs);
        // Days have no upper limit and may take three digits, while hours and minutes carry over
        // into the next unit.
        QCOMPARE(activeDuration(120 * 86400 + 23 * 3600 + 59 * 60 + 59), u"D:120 H:23 M:59"_qs);
    }

    // In this list "lat", "lon" and "id" are texts but "distance" is a number. Unknown keys such
    // as "extra" are ignored.
    void serverList() {
        const auto servers = ServerUtil::fromJsonList(
            QJsonDocument::fromJson(
                "[{\"url\":\"http://s:1/speedtest/upload.php\",\"lat\":\"52.5\",\"lon\":\"x\","
                "\"distance\":3,\"name\":\"A\",\"country\":\"C\",\"sponsor\":\"S\",\"id\":\"91\","
                "\"host\":\"s:1\",\"extra\":[1]},{\"lat\":null,\"name\":null}]")
                .array());
        QCOMPARE(servers.size(), 2);
        QCOMPARE(servers[0].id, 91);
        QCOMPARE(servers[0].host, u"s:1"_qs);
        QCOMPARE(servers[0].lat, std::optional<double>(52.5));
        // A text that is no number leaves the coordinate without a value, which is not the same as
        // an absent or null one: that reads as 0 below.
        QCOMPARE(servers[0].lon, std::nullopt);
        QCOMPARE(servers[0].distance, std::optional<double>(3));
        // Absent or null: the defaults.
        QCOMPARE(servers[1].id, 0);
        QCOMPARE(servers[1].lat, std::optional<double>(0));
        QVERIFY(servers[1].host.isEmpty() && servers[1].url.isEmpty() && !servers[1].distance);

        // The wrong cases cover a root that is no list, an entry that is no object and fields of
        // the wrong type. An "id" of "abc" throws, whereas the "lon" of "x" above was let through.
        for (const char* wrong : {"{\"servers\":[]}", "[1]", "[{\"host\":5}]", "[{\"id\":\"abc\"}]",
                                  "[{\"distance\":\"3\"}]", "[{\"lat\":52.5}]"}) {
            const QJsonDocument document = QJsonDocument::fromJson(wrong);
            // The root is passed on as what it is. Calling array() on a document that holds an
            // object gives an empty array, so the first case would reach the reader as an empty
            // list.
            const QJsonValue value =
                document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
            QVERIFY_THROWS_EXCEPTION(std::exception, ServerUtil::fromJsonList(value));
        }
    }

    void speedTestAddressesAndFormula() {
        // The last part of the server's address, upload.php, gives way to the picture's name. The
        // order is by size with r counting inside it: index 4 = 3 + 1 is the second request, r=1,
        // for the second size.
        const QList<QUrl> urls =
            DownloadSpeedTest::testFileUrls(u"http://127.0.0.1:4948/speedtest/upload.php"_qs);
        QCOMPARE(urls.size(), 12);
        QCOMPARE(urls.first().toString(),
                 u"http://127.0.0.1:4948/speedtest/random350x350.jpg?r=0"_qs);
        QCOMPARE(urls[4].toString(), u"http://127.0.0.1:4948/speedtest/random750x750.jpg?r=1"_qs);
        QCOMPARE(urls.last().toString(),
                 u"http://127.0.0.1:4948/speedtest/random3000x3000.jpg?r=2"_qs);
        // 1,280,000 bytes in 2 s: 1,280,000 × 8 / 1024 / 2 / 1000 = 5 Mbit/s.
        QCOMPARE(DownloadSpeedTest::megabitsPerSecond(1'280'000, 2000), 5.0);
        // A download timed at 0 ms must not end in a division by zero.
        QVERIFY(qIsFinite(DownloadSpeedTest::megabitsPerSecond(1000, 0)));

        // An address without a scheme gets https. One that has a scheme stays as it is, plain http
        // included.
        QCOMPARE(HomeRemoteDataSource::pingUrl(u"speed.example:8080"_qs),
                 u"https://speed.example:8080"_qs);
        QCOMPARE(HomeRemoteDataSource::pingUrl(u"http://127.0.0.1:4948"_qs),
                 u"http://127.0.0.1:4948"_qs);
        QCOMPARE(HomeRemoteDataSource::pingUrl(u"https://a"_qs), u"https://a"_qs);
    }

    // A 0 stands for a measurement that failed, so a report goes out only when speed and ping both
    // have a value.
    void reportNeedsBothValues() {
        QVERIFY(!NetworkQualityReport::shouldSend(0, 0));
        QVERIFY(!NetworkQualityReport::shouldSend(12.5, 0));
        QVERIFY(!NetworkQualityReport::shouldSend(0, 35));
        QVERIFY(NetworkQualityReport::shouldSend(12.5, 35));
        // The speed is written as a real number even when it is whole, the ping as an integer.
        QCOMPARE(NetworkQualityReport::data(12.0, 35), u"{\"downloadSpeed\":12.0,\"ping\":35}"_qs);
    }

    void accountLoadThenHistory() {
        FakeHomeRepository repository;
        repository.userData = UserDataEntity{u"me"_qs, 4.5, 1, u"CODE"_qs, u"0"_qs};
        LoadingOverlay overlay;
        int calls = 0;
        // The loader gets the address of the repository and the overlay, and its callback refers
        // to `calls`. They are declared before it and so outlive it.
        AccountDataLoader loader(
            &repository, &overlay, [] { return std::optional(InternetIdentityEntity{u"me"_qs}); },
            [&calls](InternetIdentityEntity identity) -> QCoro::Task<QJsonValue> {
                ++calls;
                // The principal is used as the job ID, so the line "2025-03-07 me" below shows
                // that the signed-in identity reached the call.
                co_return okAnswer({rewardAt(now.addSecs(-60), 2, identity.principalId)});
            });
        // The rewards are dated around the fixed `now`. Against the real clock they would fall out
        // of the 30-day window.
        loader.setClock([] { return now; });
        QSignalSpy status(&loader, &AccountDataLoader::statusChanged);
        QSignalSpy loaded(&loader, &AccountDataLoader::userDataLoaded);
        QSignalSpy histories(&loader, &AccountDataLoader::rewardHistoriesChanged);
        QCoro::waitFor(loader.getUserData());
        // statusChanged reports the start; the end of the load comes with userDataLoaded, which
        // carries the status and the entity together.
        QCOMPARE(status.size(), 1);
        QCOMPARE(status[0][0].value<RequestStatus>(), RequestStatus::loading);
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded[0][0].value<RequestStatus>(), RequestStatus::success);
        QCOMPARE(loaded[0][1].value<std::optional<UserDataEntity>>(), repository.userData);
        // The history may still be under way when getUserData() ends. wait() only notices a
        // further signal, so one that has already arrived has to be checked for first.
        QVERIFY(histories.size() == 1 || histories.wait(2000));
        QCOMPARE(describe(histories[0][0].value<QList<RewardHistoryEntity>>()),
                 QStringList{u"2025-03-07 me"_qs});
        QCOMPARE(calls, 1);
        QVERIFY(!overlay.isVisible());

        // A failed summary has no entity; the history still loads.
        repository.userData.reset();
        QCoro::waitFor(loader.getUserData());
        QCOMPARE(loaded.size(), 2);
        QCOMPARE(loaded[1][0].value<RequestStatus>(), RequestStatus::failure);
        QCOMPARE(loaded[1][1].value<std::optional<UserDataEntity>>(), std::nullopt);
        QVERIFY(histories.size() == 2 || histories.wait(2000));
    }

    void historyFailuresGiveTheDefaultRow() {
        FakeHomeRepository repository;
        LoadingOverlay overlay;
        // Captured by reference below, so that resetting it later signs the user out for the same
        // loader.
        std::optional<InternetIdentityEntity> identity = InternetIdentityEntity{u"me"_qs};
        AccountDataLoader loader(
            &repository, &overlay, [&identity] { return identity; },
            [](InternetIdentityEntity) -> QCoro::Task<QJsonValue> {
                throw std::runtime_error("canister unreachable");
                // Never reached, but it makes the lambda a coroutine: the exception then travels
                // inside the task, as a failed call's would, and is not thrown at the caller
                // directly.
                co_return QJsonValue();
            });
        loader.setClock([] { return now; });
        QSignalSpy histories(&loader, &AccountDataLoader::rewardHistoriesChanged);
        // The failed call does not come out of getRewardHistory(): the load ends normally and
        // hands over the default row.
        QCoro::waitFor(loader.getRewardHistory());
        QCOMPARE(histories.size(), 1);
        QCOMPARE(describe(histories[0][0].value<QList<RewardHistoryEntity>>()),
                 QStringList{u"2025-03-07 -"_qs});
        QVERIFY(!overlay.isVisible());

        // Nobody signed in: the load ends with that error and changes nothing.
        identity.reset();
        // Turns the exception into its text so that the message can be compared. The lambda is
        // kept in a variable because its coroutine uses the captured loader until waitFor() is
        // done.
        const auto ended = [&loader]() -> QCoro::Task<QString> {
            try {
                co_await loader.getRewardHistory();
            } catch (const std::exception& e) {
                co_return QString::fromUtf8(e.what());
            }
            co_return QString();
        };
        QCOMPARE(QCoro::waitFor(ended()), u"Nobody is signed in"_qs);
        // Still the one signal from before: without an identity no rows are sent, not even the
        // default one.
        QCOMPARE(histories.size(), 1);
        QVERIFY(!overlay.isVisible());
        QVERIFY_THROWS_EXCEPTION(std::exception, loader.getPrincipalId());
    }

    void noServersStartNoTimers() {
        FakeHomeRepository repository;
        DownloadSpeedTest speedTest;
        NetworkQualityMonitor monitor(&repository, &speedTest);
        QSignalSpy pings(&monitor, &NetworkQualityMonitor::pingMeasured);
        QCoro::waitFor(monitor.checkSpeedTest()); // the list request fails
        repository.servers = QList<SpeedTestServer>{};
        QCoro::waitFor(monitor.checkSpeedTest()); // the list is empty
        // Lets the event loop run for a moment, so a ping started by mistake would have a chance
        // to show.
        QTest::qWait(50);
        QVERIFY(!monitor.timersRunning());
        QCOMPARE(pings.size(), 0);
    }

    void failedMeasurementsGiveZeroAndNoReport() {
        FakeHomeRepository repository; // ping 0: it failed
        DownloadSpeedTest speedTest;
        // The waits below add up to far less than 60 s, so what the test sees comes from the first
        // measurement and the 20 ms interval.
        NetworkQualityMonitor monitor(&repository, &speedTest,
                                      {std::chrono::seconds(60), std::chrono::milliseconds(20)});
        // Both addresses point to port 1 of this machine, where normally nothing listens, so the
        // download fails without reaching the network.
        repository.servers =
            QList<SpeedTestServer>{SpeedTestServer{1,
                                                   {},
                                                   {},
                                                   {},
                                                   u"http://127.0.0.1:1"_qs,
                                                   u"http://127.0.0.1:1/speedtest/upload.php"_qs,
                                                   {},
                                                   {},
                                                   {}}};
        QSignalSpy speeds(&monitor, &NetworkQualityMonitor::speedMeasured);
        QSignalSpy reports(&monitor, &NetworkQualityMonitor::reportDue);
        QCoro::waitFor(monitor.checkSpeedTest());
        // The download may end before or after checkSpeedTest() returns, hence the check for a
        // signal already received.
        QVERIFY(speeds.size() == 1 || speeds.wait(10000));
        // A failed download is still announced, with a speed of 0.
        QCOMPARE(speeds[0][0].toDouble(), 0.0);
        QCOMPARE(monitor.internetPing(), 0);
        // reportDue comes even though both measurements failed. It only says that the time has
        // come; shouldSend() is what holds the report back.
        QVERIFY(reports.wait(2000));
        QVERIFY(!NetworkQualityReport::shouldSend(monitor.internetSpeed(), monitor.internetPing()));
    }
};

QTEST_GUILESS_MAIN(AccountDataTest)
#include "account_data_test.moc"
