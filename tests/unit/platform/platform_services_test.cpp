// The package information and the choice of the screen the main window opens on.
#include "platform/package_info.h"
#include "platform/window_manager.h"

#include <QTest>

using norvane::platform::PackageInfo;
using norvane::platform::WindowManager;

// Two pieces of logic that need no screen are compared with fixed expectations: the split of a
// version string into version and build number, and the index of the screen nearest to a point. Qt
// Test runs a slot once for each row its `_data` partner fills in, so the column names and types
// there must match the QFETCH calls. Screens are passed as plain rectangles, which is why the
// GUI-less main is enough.
class PlatformServicesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected strings are literals, so raising the build's version means changing them here
    // as well.
    void productVersionComesFromTheBuild() {
        QCOMPARE(PackageInfo::productVersion(), QStringLiteral("1.0.0+5"));
        QCOMPARE(PackageInfo::version(), QStringLiteral("1.0.0"));
        QCOMPARE(PackageInfo::buildNumber(), QStringLiteral("5"));
    }

    void productVersionSplitsAtThePlus_data() {
        QTest::addColumn<QString>("productVersion");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("buildNumber");
        QTest::newRow("with build number") << "1.0.0+5"
                                           << "1.0.0"
                                           << "5";
        QTest::newRow("without plus") << "2.1.0"
                                      << "2.1.0"
                                      << "";
        QTest::newRow("plus at the end") << "2.1.0+"
                                         << "2.1.0"
                                         << "";
        // Everything after the first plus is the build number. A split at the last plus would give
        // 1.0+5 and 6, and this row would fail.
        QTest::newRow("only the first plus splits") << "1.0+5+6"
                                                    << "1.0"
                                                    << "5+6";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }

    void productVersionSplitsAtThePlus() {
        QFETCH(QString, productVersion);
        QFETCH(QString, version);
        QFETCH(QString, buildNumber);
        const PackageInfo::Parts parts = PackageInfo::split(productVersion);
        QCOMPARE(parts.version, version);
        QCOMPARE(parts.buildNumber, buildNumber);
    }

    void nearestScreen_data() {
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<qsizetype>("nearest");
        const QRect left(0, 0, 1920, 1080);
        const QRect right(1920, 0, 2560, 1440);
        const QRect leftOfOrigin(-1280, 0, 1280, 1024);
        // With no screens there is no valid index, so a caller has to check for -1 before using
        // the result on the list.
        QTest::newRow("no screens") << QList<QRect>{} << QPoint(10, 10) << qsizetype(-1);
        QTest::newRow("one screen holding it")
            << QList<QRect>{left} << QPoint(10, 10) << qsizetype(0);
        QTest::newRow("second screen holding it")
            << QList<QRect>{left, right} << QPoint(2000, 10) << qsizetype(1);
        QTest::newRow("origin on the second of a pair")
            << QList<QRect>{leftOfOrigin, left} << QPoint(10, 10) << qsizetype(1);
        // A QRect 1920 wide that starts at 0 ends at column 1919, and the second screen starts at
        // 1920.
        QTest::newRow("edge belongs to the screen it is in")
            << QList<QRect>{left, right} << QPoint(1919, 5) << qsizetype(0);
        // The point is in neither rectangle. Its x lies within the second screen, which is only 50
        // pixels below it, while the first ends 1081 columns to its left.
        QTest::newRow("above every screen")
            << QList<QRect>{left, right} << QPoint(3000, -50) << qsizetype(1);
        // From x 150 the first screen's last column, 99, is 51 away and the second screen's first
        // column, 300, is 150 away.
        QTest::newRow("in a gap, nearer the first")
            << QList<QRect>{QRect(0, 0, 100, 100), QRect(300, 0, 100, 100)} << QPoint(150, 50)
            << qsizetype(0);
        // Here the distances are 161 to the first and 40 to the second.
        QTest::newRow("in a gap, nearer the second")
            << QList<QRect>{QRect(0, 0, 100, 100), QRect(300, 0, 100, 100)} << QPoint(260, 50)
            << qsizetype(1);
    }

    void nearestScreen() {
        QFETCH(QList<QRect>, screens);
        QFETCH(QPoint, point);
        QFETCH(qsizetype, nearest);
        QCOMPARE(WindowManager::nearestScreen(screens, point), nearest);
    }
};

QTEST_GUILESS_MAIN(PlatformServicesTest)
#include "platform_services_test.moc"
