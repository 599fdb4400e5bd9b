// The engine's guard for public pages joins the engine switches the process was given,
// in the one feature list the engine reads.
#include "feature/utils/web_engine_switches.h"

#include <QTest>

using namespace norvane;

// Feeds rows of switches to withPrivateNetworkAccess and compares the complete byte string it
// returns, so the order of switches and the spacing between them count as much as the guard's
// presence.
class WebEngineSwitchesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void joinsTheSwitchesGiven_data() {
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray guard = "BlockInsecurePrivateNetworkRequests,"
                                 "PrivateNetworkAccessRespectPreflightResults";
        QTest::newRow("none") << QByteArray() << "--enable-features=" + guard;
        // Stray blanks collapse: leading, doubled and trailing spaces all go, and the guard's
        // switch is appended after one space.
        QTest::newRow("others") << QByteArray("  --disable-gpu   --no-first-run ")
                                << "--disable-gpu --no-first-run --enable-features=" + guard;
        // An existing list is extended where it stands: A,B becomes A,B,guard and --disable-gpu
        // still follows it, with no second --enable-features.
        QTest::newRow("a feature list")
            << QByteArray("--disable-sync --enable-features=A,B --disable-gpu")
            << "--disable-sync --enable-features=A,B," + guard + " --disable-gpu";
        // With no names in the list yet, the guard must not start with a comma.
        QTest::newRow("an empty feature list")
            << QByteArray("--enable-features=") << "--enable-features=" + guard;
    }
    void joinsTheSwitchesGiven() {
        QFETCH(QByteArray, given);
        QFETCH(QByteArray, expected);
        QCOMPARE(withPrivateNetworkAccess(given), expected);
    }
};

QTEST_GUILESS_MAIN(WebEngineSwitchesTest)

#include "web_engine_switches_test.moc"
