// The screens' rules that need no screen: number and text formats, the chart's bars,
// the history table, the copy text, the version line, the width thresholds and the
// picture kinds and tint.
#include "feature/dashboard/dashboard_texts.h"
#include "feature/home/presentation/widgets/chart_data.h"
#include "feature/home/presentation/widgets/reward_chart_model.h"
#include "feature/home/presentation/widgets/reward_history_rows.h"
#include "feature/home/presentation/widgets/screen_layout.h"
#include "feature/widgets/app_version_line.h"
#include "feature/widgets/default_image_item.h"
#include "feature/widgets/error_log_copy_text.h"
#include "feature/widgets/formats.h"
#include "feature/widgets/norvane_points_format.h"
#include "theme/palette.h"

#include <QGuiApplication>
#include <QTest>
#include <cmath>
#include <limits>

using namespace norvane;

namespace {

RewardRow row(const QDateTime& completeAt, double reward,
              const QString& jobID = QStringLiteral("-"),
              const QString& state = QStringLiteral("-")) {
    return RewardRow{completeAt, reward, jobID, state};
}

QDateTime march(int day, int hour = 12) {
    return QDateTime(QDate(2025, 3, day), QTime(hour, 0));
}

} // namespace

class ScreenRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pointsAmount_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("grouped, two decimals") << 1234.5 << QStringLiteral("1,234.50");
        QTest::newRow("three decimals kept") << 0.125 << QStringLiteral("0.125");
        QTest::newRow("cut to three decimals") << 0.1234 << QStringLiteral("0.123");
        QTest::newRow("whole number") << 2.0 << QStringLiteral("2.00");
        QTest::newRow("one million") << 1e6 << QStringLiteral("1,000,000.00");
        QTest::newRow("rounds up into a new group") << 999.9996 << QStringLiteral("1,000.00");
        QTest::newRow("tiny amount") << 0.0004 << QStringLiteral("0.00");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0");
        QTest::newRow("negative") << -5.25 << QStringLiteral("0");
        QTest::newRow("not a number")
            << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("0");
    }
    void pointsAmount() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(formatNorvanePoints(value), text);
    }

    void chartNumber_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero shows nothing") << 0.0 << QString();
        QTest::newRow("negative shows nothing") << -3.0 << QString();
        QTest::newRow("two decimals") << 12.5 << QStringLiteral("12.50");
        QTest::newRow("rounds to 1000.00") << 999.999 << QStringLiteral("1000.00");
        QTest::newRow("thousand") << 1000.0 << QStringLiteral("1.00k");
        QTest::newRow("first decimal zero") << 1050.0 << QStringLiteral("1.05k");
        QTest::newRow("one decimal") << 1234.0 << QStringLiteral("1.2k");
        QTest::newRow("half") << 1500.0 << QStringLiteral("1.5k");
        QTest::newRow("two thousand") << 2000.0 << QStringLiteral("2.00k");
        QTest::newRow("not a number")
            << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("NaN");
    }
    void chartNumber() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(formatNumber(value), text);
    }

    void dashboardTexts() {
        QCOMPARE(speedText(12.3456), QStringLiteral("12.35Mbps"));
        QCOMPARE(speedText(0), QStringLiteral("0.00Mbps"));
        QCOMPARE(pingText(35), QStringLiteral("35ms"));
        QCOMPARE(uptimeText(59), QStringLiteral("D:00 H:00 M:00"));
        QCOMPARE(uptimeText(125), QStringLiteral("D:00 H:00 M:02"));
        QCOMPARE(uptimeText(3600 + 120 + 5), QStringLiteral("D:00 H:01 M:02"));
        QCOMPARE(uptimeText(86400 + 3600 + 60 + 1), QStringLiteral("D:01 H:01 M:01"));
        QCOMPARE(uptimeText(123LL * 86400), QStringLiteral("D:123 H:00 M:00"));
    }

    // Rewards of 3.2 and 1.3 on 7 March, a placeholder for 8 March and 0.5 on 9 March.
    void chartGroupsDaysInOrderOfFirstAppearance() {
        const QList<RewardRow> rows = {row(march(7, 9), 3.2), row(march(7, 18), 1.3),
                                       row(march(8), 0), row(march(9), 0.5)};
        const QList<ChartData> bars = ChartData::chartData(rows);
        QCOMPARE(bars.size(), 3);
        QCOMPARE(bars.at(0).label, QStringLiteral("07-03"));
        QCOMPARE(bars.at(0).nodeReward, 3.2 + 1.3);
        QCOMPARE(bars.at(1).label, QStringLiteral("08-03"));
        QCOMPARE(bars.at(1).total(), 0.0);
        QCOMPARE(bars.at(2).label, QStringLiteral("09-03"));
        QCOMPARE(bars.at(2).total(), 0.5);
        QCOMPARE(ChartData::maxTotal(bars), 4.5);
        QCOMPARE(formatNumber(bars.at(0).total()), QStringLiteral("4.50"));
        QCOMPARE(formatNumber(bars.at(1).total()), QString());
        QCOMPARE(formatNumber(bars.at(2).total()), QStringLiteral("0.50"));
        QCOMPARE(bottomTitles(bars, 1), QStringLiteral("08-03"));
        QCOMPARE(bottomTitles(bars, 1.5), QString());
        QCOMPARE(bottomTitles(bars, 3), QString());

        // A day that reappears later joins its first bar.
        const QList<ChartData> again =
            ChartData::chartData({row(march(9), 1), row(march(7), 2), row(march(9), 3)});
        QCOMPARE(again.size(), 2);
        QCOMPARE(again.at(0).label, QStringLiteral("09-03"));
        QCOMPARE(again.at(0).nodeReward, 4.0);
    }

    void barsStackSmallestSegmentFirst() {
        const QList<ChartData> bars = {{QStringLiteral("07-03"), 4.5, 0, 0},
                                       {QStringLiteral("08-03"), 1.0, 3.0, 0.5}};
        const QList<BarGroup> groups = formatData(bars);
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups.at(1).x, 1);
        QVERIFY(groups.at(0).showLabel);
        const BarRod& rod = groups.at(0).rod;
        QCOMPARE(rod.toY, 4.5);
        QCOMPARE(rod.width, 20.0);
        QCOMPARE(rod.radius, 4.0);
        // Two empty segments, then the node reward up to the total.
        QCOMPARE(rod.segments.at(2), (BarSegment{0, 4.5, palette::nodeSeries}));
        QCOMPARE(rod.segments.at(0).toY, 0.0);
        QCOMPARE(rod.segments.at(1).toY, 0.0);
        // Mixed values: bonus (0.5), node (1.0), referral (3.0), stacked from 0.
        const QList<BarSegment> mixed = groups.at(1).rod.segments;
        QCOMPARE(mixed.at(0), (BarSegment{0, 0.5, palette::bonusSeries}));
        QCOMPARE(mixed.at(1), (BarSegment{0.5, 1.5, palette::nodeSeries}));
        QCOMPARE(mixed.at(2), (BarSegment{1.5, 4.5, palette::referralSeries}));
    }

    void thirtyBarsMakeA1320WideChart() {
        QVariantList histories;
        for (int day = 1; day <= 30; ++day) {
            histories.append(QVariantMap{
                {QStringLiteral("completeAt"), QDateTime(QDate(2025, 4, day), QTime(8, 0))},
                {QStringLiteral("reward"), day}});
        }
        RewardChartModel model;
        model.setHistories(histories);
        QCOMPARE(model.count(), 30);
        QCOMPARE(model.chartWidth(), 1320.0);
        QCOMPARE(model.maxTotal(), 30.0);
        const QVariantMap last = model.bars().last().toMap();
        QCOMPARE(last.value(QStringLiteral("label")).toString(), QStringLiteral("30-04"));
        QCOMPARE(last.value(QStringLiteral("totalText")).toString(), QStringLiteral("30.00"));
    }

    void historyTableNewestFirst() {
        const QList<RewardRow> oldestFirst = {
            row(QDateTime(QDate(2025, 3, 7), QTime(9, 5, 3)), 3.2, QStringLiteral("job-1"),
                QStringLiteral("COMPLETED")),
            row(QDateTime(QDate(2025, 3, 8), QTime(0, 0, 0)), 0),
            row(QDateTime(QDate(2025, 3, 9), QTime(23, 59, 59)), 0.5, QStringLiteral("job-2"),
                QStringLiteral("pending")),
        };
        const QList<QStringList> table = rewardHistoryRows(oldestFirst);
        QCOMPARE(table.size(), 3);
        QCOMPARE(table.at(0),
                 (QStringList{QStringLiteral("09.03.2025 23:59:59"), QStringLiteral("job-2"),
                              QStringLiteral("0.500"), QStringLiteral("Pending")}));
        QCOMPARE(table.at(1),
                 (QStringList{QStringLiteral("08.03.2025 00:00:00"), QStringLiteral("-"),
                              QStringLiteral("0.000"), QStringLiteral("-")}));
        QCOMPARE(table.at(2).at(3), QStringLiteral("Completed"));
        QCOMPARE(capitalizedState(QString()), QString());
        QCOMPARE(capitalizedState(QStringLiteral("rEJECTED")), QStringLiteral("Rejected"));
    }

    void rowsFromTheScreensShapes() {
        const QDateTime at(QDate(2025, 3, 7), QTime(10, 30));
        const RewardRow fromDate =
            RewardRow::fromVariant(QVariantMap{{QStringLiteral("completeAt"), at},
                                               {QStringLiteral("reward"), 1.5},
                                               {QStringLiteral("jobID"), QStringLiteral("j")},
                                               {QStringLiteral("state"), QStringLiteral("done")}});
        QCOMPARE(fromDate.completeAt, at);
        QCOMPARE(fromDate.reward, 1.5);
        const RewardRow fromMilliseconds = RewardRow::fromVariant(QVariantMap{
            {QStringLiteral("completeAt"), static_cast<double>(at.toMSecsSinceEpoch())}});
        QCOMPARE(fromMilliseconds.completeAt, at);
    }

    void copyText() {
        const QString rule(22, QChar(0x2500));
        const QVariantMap full{
            {QStringLiteral("timestamp"), QStringLiteral("2025-03-07T10:00:00.000")},
            {QStringLiteral("message"), QStringLiteral("Failed to Get Reward History boom")},
            {QStringLiteral("trace"), QStringLiteral("#0 main\n#1 start\n\n  ")}};
        QCOMPARE(errorLogCopyText(full),
                 QStringLiteral("📋 Error Log\n") + rule +
                     QStringLiteral(
                         "\n🕒 Time:\n2025-03-07T10:00:00.000\n\n💬 Message:\n"
                         "Failed to Get Reward History boom\n\n🧵 Trace:\n#0 main\n#1 start"));

        const QVariantMap noTrace{{QStringLiteral("timestamp"), QStringLiteral("t")},
                                  {QStringLiteral("message"), QString()}};
        QCOMPARE(errorLogCopyText(noTrace),
                 QStringLiteral("📋 Error Log\n") + rule +
                     QStringLiteral("\n🕒 Time:\nt\n\n💬 Message:\n\n\n🧵 Trace:\nNo trace"));
        const QString empty = errorLogCopyText({});
        QVERIFY(empty.contains(QStringLiteral("🕒 Time:\nUnknown time\n")));
        QVERIFY(empty.contains(QStringLiteral("💬 Message:\nNo message\n")));
    }

    void versionLine() {
        // The product version of this build is "1.0.0+5".
        QCOMPARE(Formats::versionLine(), QStringLiteral("Version: 1.0.0+5"));
        QCOMPARE(appVersionLine(QStringLiteral("2.1.0"), QString()),
                 QStringLiteral("Version: 2.1.0+"));
    }

    void widthThresholds() {
        QVERIFY(!ScreenLayout::isDesktop(749));
        QVERIFY(ScreenLayout::isDesktop(750));
        QCOMPARE(ScreenLayout::sideBarWidth(1000), 250.0);
        QCOMPARE(ScreenLayout::sideBarWidth(1001), 400.0);
        QVERIFY(!ScreenLayout::showsLegend(1350));
        QVERIFY(ScreenLayout::showsLegend(1351));
        QVERIFY(!ScreenLayout::isWideDashboard(1400));
        QCOMPARE(ScreenLayout::switchHeight(1400), 44.0);
        QVERIFY(ScreenLayout::isWideDashboard(1401));
        QCOMPARE(ScreenLayout::switchHeight(1401), 30.0);
    }

    void pictureKindAndTint() {
        QVERIFY(DefaultImageItem::isVectorPath(QStringLiteral("assets/icons/ic_x.svg")));
        QVERIFY(DefaultImageItem::isVectorPath(QStringLiteral("assets/icons/ic.svg.backup/x.png")));
        QVERIFY(!DefaultImageItem::isVectorPath(QStringLiteral("assets/images/logo_norvane.png")));

        // Every picture the screens name is embedded and readable.
        const QStringList named = {QStringLiteral("assets/icons/ic_arrow_right.svg"),
                                   QStringLiteral("assets/icons/ic_close_black.svg"),
                                   QStringLiteral("assets/icons/ic_default_profile.svg"),
                                   QStringLiteral("assets/icons/ic_globe.svg"),
                                   QStringLiteral("assets/icons/ic_history.svg"),
                                   QStringLiteral("assets/icons/ic_logout.svg"),
                                   QStringLiteral("assets/icons/ic_norvane.svg"),
                                   QStringLiteral("assets/icons/ic_phone.svg"),
                                   QStringLiteral("assets/icons/ic_x.svg"),
                                   QStringLiteral("assets/icons/ic_xverified.svg"),
                                   QStringLiteral("assets/icons/ic_refresh.svg"),
                                   QStringLiteral("assets/icons/ic_settings.svg"),
                                   QStringLiteral("assets/icons/ic_delete.svg"),
                                   QStringLiteral("assets/images/logo_norvane.png"),
                                   QStringLiteral("assets/images/logo_norvane_short.png"),
                                   QStringLiteral("assets/images/logo_norvane_x.png")};
        for (const QString& path : named) {
            QVERIFY2(DefaultImageItem::canLoad(path), qPrintable(path));
        }
        QVERIFY(!DefaultImageItem::canLoad(QStringLiteral("assets/icons/missing.svg")));

        // The verified badge keeps its own colours untinted; tinted, every drawn pixel
        // takes the tint and the corners stay clear.
        const QString badge = QStringLiteral("assets/icons/ic_xverified.svg");
        const QImage own = DefaultImageItem::render(badge, QSize(48, 48), Qt::red, false);
        const QImage tinted = DefaultImageItem::render(badge, QSize(48, 48), Qt::red, true);
        QCOMPARE(own.pixelColor(21, 30), QColor(Qt::white));       // the check mark's corner
        QCOMPARE(own.pixelColor(8, 24), QColor(0x3D, 0x8B, 0xFD)); // the rosette
        int drawn = 0;
        for (int y = 0; y < tinted.height(); ++y) {
            for (int x = 0; x < tinted.width(); ++x) {
                const QColor pixel = tinted.pixelColor(x, y);
                if (pixel.alpha() == 255) {
                    QCOMPARE(pixel, QColor(Qt::red));
                    ++drawn;
                }
            }
        }
        QVERIFY(drawn > 48 * 48 / 3);
        QCOMPARE(tinted.pixelColor(0, 0).alpha(), 0);

        // A raster picture is fitted whole and centred.
        const QImage logo = DefaultImageItem::render(
            QStringLiteral("assets/images/logo_norvane.png"), QSize(195, 100), Qt::red, false);
        QCOMPARE(logo.pixelColor(100, 5).alpha(), 0);
        QVERIFY(logo.pixelColor(10, 50).alpha() > 0);
    }
};

QTEST_MAIN(ScreenRulesTest)
#include "screen_rules_test.moc"
