// The network quality test against the devnet's speed-test service: the server list,
// the ping through the client, the twelve test files in order, the speed from the bytes
// received, a failing server skipped, and the timers of the monitor.
#include "core/logger/error_logger.h"
#include "core/network/network.h"
#include "core/storage/encrypted_file_store.h"
#include "core/storage/secure_storage.h"
#include "delaying_tcp_proxy.h"
#include "devnet_process.h"
#include "feature/home/data/home_remote_data_source.h"
#include "feature/home/data/home_repository_impl.h"
#include "feature/home/data/speed_test/download_speed_test.h"
#include "feature/home/presentation/network_quality/network_quality_monitor.h"
#include "feature/home/presentation/network_quality/network_quality_report.h"
#include "temporary_home.h"

#include "core/async/task.h"
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace norvane;
using norvane::test::DevnetProcess;

namespace {

// Byte sizes of the devnet's test images (devnet/src/pieces/speedtest/test_files.js).
constexpr qint64 bytesPerServer = 3 * (245388LL + 1118012LL + 4468241LL + 17816816LL);

} // namespace

class SpeedTestIntegrationTest : public QObject {
    Q_OBJECT

private:
    DevnetProcess _devnet{{u"speedtest"_qs, u"faults"_qs}};
    QTemporaryDir _folder;
    std::unique_ptr<EncryptedFileStore> _store;
    std::unique_ptr<SecureStorage> _storage;
    std::unique_ptr<Network> _network;
    std::unique_ptr<HomeRemoteDataSource> _dataSource;
    std::unique_ptr<HomeRepositoryImpl> _repository;
    QList<SpeedTestServer> _servers;

    QString listUrl() const {
        return _devnet.url(u"speedtest"_qs, u"speed-test list"_qs) +
               u"/api/js/servers?engine=js&limit=10&https_functional=true";
    }

private Q_SLOTS:
    // Errors are appended to the error log in the background; the log's reader queues
    // behind those writes, so the test's home folder is left complete for its removal.
    void cleanupTestCase() { QCoro::waitFor(ErrorLogger::readLogs()); }

    void initTestCase() {
        norvane::test::useTemporaryHome(_folder);
        const QString failure = _devnet.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        _store = std::make_unique<EncryptedFileStore>(
            _folder.path() + u"/store.bin",
            MasterKeyProvider(_folder.path() + u"/store.key", MasterKeyProvider::Backend::file));
        _storage = std::make_unique<SecureStorage>(*_store);
        NetworkOptions options;
        options.baseUrl = u"http://127.0.0.1:1"_qs;
        _network = std::make_unique<Network>(_storage.get(), options);
        QCoro::waitFor(_network->initialize());
        _dataSource = std::make_unique<HomeRemoteDataSource>(_network.get(), listUrl());
        _repository = std::make_unique<HomeRepositoryImpl>(_dataSource.get());
    }

    void init() {
        _devnet.fault(u"speedtest"_qs, QJsonObject{{u"mode"_qs, u"clear"_qs}});
        if (_servers.isEmpty()) {
            const auto result = QCoro::waitFor(_repository->getSpeedTestServer());
            QVERIFY(result.isRight());
            _servers = result.rightValue();
        }
    }

    void serverListAndPing() {
        const auto result = QCoro::waitFor(_repository->getSpeedTestServer());
        QVERIFY(result.isRight());
        QCOMPARE(result.rightValue(), _servers);
        QCOMPARE(_servers.size(), 2);
        QVERIFY(_servers[0].host.startsWith(u"http://127.0.0.1:"));
        QVERIFY(_servers[0].url.endsWith(u"/speedtest/upload.php"));
        QVERIFY(_servers[0].id > 0);

        // Through a link of 100 ms round trip the ping measures at least that.
        const QUrl host(_servers[0].host);
        test::DelayingTcpProxy distant(quint16(host.port()), std::chrono::milliseconds(50));
        const int ping = QCoro::waitFor(_repository->getSpeedTestPing(
            u"http://127.0.0.1:"_qs + QString::number(distant.port())));
        QVERIFY2(ping >= 100 && ping < 5000, qPrintable(QString::number(ping)));
        _devnet.fault(u"speedtest"_qs, QJsonObject{{u"mode"_qs, u"ping"_qs}, {u"server"_qs, 1}});
        QCOMPARE(QCoro::waitFor(_repository->getSpeedTestPing(_servers[0].host)), 0);
        // A refused connection gives 0 as well.
        QCOMPARE(QCoro::waitFor(_repository->getSpeedTestPing(u"http://127.0.0.1:1"_qs)), 0);

        _devnet.fault(u"speedtest"_qs, QJsonObject{{u"mode"_qs, u"list"_qs}});
        QVERIFY(QCoro::waitFor(_repository->getSpeedTestServer()).isLeft());
    }

    void twelveFilesInOrderAndTheSpeedFormula() {
        QVERIFY(!_servers.isEmpty());
        DownloadSpeedTest speedTest;
        QList<QUrl> requested;
        speedTest.setRequestObserver([&requested](const QUrl& url) { requested.append(url); });
        const double speed = QCoro::waitFor(speedTest.downloadSpeed(_servers));
        QCOMPARE(requested, DownloadSpeedTest::testFileUrls(_servers[0].url));
        QCOMPARE(requested.first().path(), u"/speedtest/random350x350.jpg"_qs);
        QCOMPARE(requested.first().query(), u"r=0"_qs);
        QCOMPARE(requested.last().path(), u"/speedtest/random3000x3000.jpg"_qs);
        QCOMPARE(requested.last().query(), u"r=2"_qs);
        const auto measurement = speedTest.lastMeasurement();
        QCOMPARE(measurement.bytes, bytesPerServer);
        QCOMPARE(measurement.serverUrl, _servers[0].url);
        QVERIFY(measurement.elapsedMilliseconds > 0);
        QCOMPARE(speed, DownloadSpeedTest::megabitsPerSecond(bytesPerServer,
                                                             measurement.elapsedMilliseconds));
        QVERIFY(speed > 0);
    }

    void aFailingServerIsSkipped() {
        DownloadSpeedTest speedTest;
        QList<QUrl> requested;
        speedTest.setRequestObserver([&requested](const QUrl& url) { requested.append(url); });
        // Server 1 drops the connection in the middle of its first file.
        _devnet.fault(u"speedtest"_qs, QJsonObject{{u"mode"_qs, u"download"_qs},
                                                   {u"server"_qs, 1},
                                                   {u"failure"_qs, u"reset"_qs}});
        const double speed = QCoro::waitFor(speedTest.downloadSpeed(_servers));
        QVERIFY(speed > 0);
        QStringList names;
        for (const QUrl& url : requested) {
            names.append(url.toString());
        }
        QVERIFY2(requested.size() == 13, qPrintable(names.join(u'\n')));
        QCOMPARE(requested.first(), DownloadSpeedTest::testFileUrls(_servers[0].url).first());
        QCOMPARE(requested.mid(1), DownloadSpeedTest::testFileUrls(_servers[1].url));
        QCOMPARE(speedTest.lastMeasurement().serverUrl, _servers[1].url);
        QCOMPARE(speedTest.lastMeasurement().bytes, bytesPerServer);

        // Every server failing gives 0.
        _devnet.fault(u"speedtest"_qs, QJsonObject{{u"mode"_qs, u"download"_qs},
                                                   {u"server"_qs, u"all"_qs},
                                                   {u"failure"_qs, 500}});
        QCOMPARE(QCoro::waitFor(speedTest.downloadSpeed(_servers)), 0.0);
    }

    void monitorMeasuresRepeatsAndReports() {
        DownloadSpeedTest speedTest;
        auto monitor = std::make_unique<NetworkQualityMonitor>(
            _repository.get(), &speedTest,
            NetworkQualityDurations{std::chrono::milliseconds(1500),
                                    std::chrono::milliseconds(100)});
        QSignalSpy pings(monitor.get(), &NetworkQualityMonitor::pingMeasured);
        QSignalSpy speeds(monitor.get(), &NetworkQualityMonitor::speedMeasured);
        QSignalSpy reports(monitor.get(), &NetworkQualityMonitor::reportDue);
        QCoro::waitFor(monitor->checkSpeedTest());
        // checkSpeedTest returns once the list is handed on, before any measurement.
        QCOMPARE(speeds.size(), 0);
        QVERIFY(speeds.wait(30000));
        QCOMPARE(pings.size(), 1);
        QVERIFY(monitor->internetSpeed() > 0);
        QVERIFY(reports.wait(2000));
        QVERIFY(monitor->timersRunning());
        // The re-measurement timer runs the whole measurement again.
        QTRY_VERIFY_WITH_TIMEOUT(speeds.size() >= 2, 30000);
        QVERIFY(pings.size() >= 2);
        // With a failing ping the report is held back although the speed is known. The
        // monitor goes as soon as that round has ended, so no round is left running.
        bool zeroPing = false;
        double lastSpeed = 0;
        int lastPing = -1;
        QObject::connect(monitor.get(), &NetworkQualityMonitor::pingMeasured, this,
                         [&zeroPing](int milliseconds) { zeroPing = milliseconds == 0; });
        QObject::connect(monitor.get(), &NetworkQualityMonitor::speedMeasured, this, [&] {
            if (zeroPing) {
                lastSpeed = monitor->internetSpeed();
                lastPing = monitor->internetPing();
                monitor.reset();
            }
        });
        _devnet.fault(u"speedtest"_qs, QJsonObject{{u"mode"_qs, u"ping"_qs}, {u"server"_qs, 1}});
        QTRY_VERIFY_WITH_TIMEOUT(!monitor, 30000);
        QCOMPARE(lastPing, 0);
        QVERIFY(lastSpeed > 0);
        QVERIFY(!NetworkQualityReport::shouldSend(lastSpeed, lastPing));
    }
};

QTEST_GUILESS_MAIN(SpeedTestIntegrationTest)
#include "speed_test_integration_test.moc"
