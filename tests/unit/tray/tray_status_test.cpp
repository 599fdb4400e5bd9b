// The tray's look, tooltip and switch entry as derived from the session and the node.
#include "feature/tray/tray_icons.h"
#include "feature/tray/tray_status.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTest>

using namespace norvane;
using namespace Qt::StringLiterals;

// Follows the tray's path from TrayInputs to what the user sees: trayStatus reduces the inputs to
// one status, nodeSwitchText words the menu entry, trayToolTip joins status, inputs and figures
// into text, and trayIcon paints the status as a coloured dot. Status and switch text are derived
// separately from the same inputs, so two cases with one status can offer opposite actions. The
// functions are called directly, without a tray being shown.
Q_DECLARE_METATYPE(norvane::TrayStatus)

class TrayStatusTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The third column is the action on offer, not the present state: "Node off" appears where a
    // click would switch the node off.
    void statusFollowsSessionAndNode_data() {
        QTest::addColumn<TrayInputs>("inputs");
        QTest::addColumn<TrayStatus>("expected");
        QTest::addColumn<QString>("switchText");
        // signedInWithX is still false at this point, as in the next row. Restoring has to win, or
        // the tray would ask for attention at start before the stored session had been read.
        QTest::newRow("sign-in still restoring")
            << TrayInputs{.restoring = true} << TrayStatus::Off << u"Node on"_qs;
        QTest::newRow("not signed in with X")
            << TrayInputs{} << TrayStatus::Attention << u"Node on"_qs;
        QTest::newRow("signed in, off")
            << TrayInputs{.signedInWithX = true} << TrayStatus::Off << u"Node on"_qs;
        // The node is not on yet, but the entry already offers to switch it off, so an attempt
        // under way can be cancelled.
        QTest::newRow("connecting")
            << TrayInputs{.signedInWithX = true, .connecting = true, .wantedOn = true}
            << TrayStatus::Connecting << u"Node off"_qs;
        // Waiting and reconnecting count as on their way too: the entry stays "Node off" and the
        // status tells the two apart.
        QTest::newRow("waiting for the network")
            << TrayInputs{.signedInWithX = true, .waitingForNetwork = true, .wantedOn = true}
            << TrayStatus::Offline << u"Node off"_qs;
        QTest::newRow("reconnecting")
            << TrayInputs{.signedInWithX = true, .wantedOn = true, .reconnecting = true}
            << TrayStatus::Reconnecting << u"Node off"_qs;
        QTest::newRow("on") << TrayInputs{.signedInWithX = true, .nodeOn = true, .wantedOn = true}
                            << TrayStatus::On << u"Node off"_qs;
        // wantedOn is left false, yet the entry reads "Node off": a running node is enough for
        // that. Scraping outranks the plain On status.
        QTest::newRow("scraping") << TrayInputs{.signedInWithX = true,
                                                .nodeOn = true,
                                                .scraping = true}
                                  << TrayStatus::Scraping << u"Node off"_qs;
        // Switched on by the user, yet neither on nor on its way: it failed or dropped.
        // X wants a new sign-in: the node stays on, and the menu can still switch it off.
        QTest::newRow("X needs a sign-in, node on")
            << TrayInputs{.signedInWithX = true, .nodeOn = true, .xNeedsSignIn = true}
            << TrayStatus::Attention << u"Node off"_qs;
        // The same Attention status as the row before, but with the node off the entry offers to
        // start it.
        QTest::newRow("X needs a sign-in, node off")
            << TrayInputs{.signedInWithX = true, .xNeedsSignIn = true} << TrayStatus::Attention
            << u"Node on"_qs;
        // wantedOn alone does not make the entry "Node off". With nothing running or under way,
        // the useful action is to switch on again.
        QTest::newRow("went off on its own") << TrayInputs{.signedInWithX = true, .wantedOn = true}
                                             << TrayStatus::Attention << u"Node on"_qs;
    }

    void statusFollowsSessionAndNode() {
        QFETCH(TrayInputs, inputs);
        QFETCH(TrayStatus, expected);
        QFETCH(QString, switchText);
        // The test computes the status once from the inputs, while nodeSwitchText works from the
        // inputs themselves and is not told the status.
        const TrayStatus status = trayStatus(inputs);
        QCOMPARE(status, expected);
        QCOMPARE(nodeSwitchText(inputs), switchText);
    }

    void toolTipShowsTheDashboardFigures() {
        // The figures get two decimals and grouped thousands, so 1234.5 reads 1,234.50. The first
        // is the balance and the second today's earnings; both are plain numbers, so swapping them
        // would go unnoticed by the compiler.
        const QString on =
            trayToolTip(TrayStatus::On, TrayInputs{.signedInWithX = true, .nodeOn = true},
                        TrayFigures{1234.5, 0.25});
        QCOMPARE(on, u"Norvane Network: the node is on\n"
                     u"Total Balance: 1,234.50\n"
                     u"Today's Earnings: 0.25"_qs);
        // Without account figures, only the status.
        QCOMPARE(trayToolTip(TrayStatus::Attention, TrayInputs{}, std::nullopt),
                 u"Norvane Network: sign in to run the node"_qs);
        // statusLine is empty in these inputs, so the tray falls back on words of its own for the
        // status.
        QCOMPARE(trayToolTip(TrayStatus::Offline,
                             TrayInputs{.signedInWithX = true, .waitingForNetwork = true},
                             std::nullopt),
                 u"Norvane Network: Offline: waiting for the network"_qs);
        // Attention has several causes, and the inputs decide which one is told: no sign-in, a
        // node that went off, or X wanting a new sign-in.
        QCOMPARE(
            trayToolTip(TrayStatus::Attention, TrayInputs{.signedInWithX = true}, std::nullopt),
            u"Norvane Network: the node went off; open the window"_qs);
        QCOMPARE(trayToolTip(TrayStatus::Attention,
                             TrayInputs{.signedInWithX = true, .xNeedsSignIn = true}, std::nullopt),
                 u"Norvane Network: X needs you to sign in again"_qs);
        // An installed update comes last.
        QCOMPARE(trayToolTip(
                     TrayStatus::On,
                     TrayInputs{.signedInWithX = true, .nodeOn = true, .updatedTo = u"1.0.0+6"_qs},
                     TrayFigures{2, 1}),
                 u"Norvane Network: the node is on\n"
                 u"Total Balance: 2.00\n"
                 u"Today's Earnings: 1.00\n"
                 u"Updated to 1.0.0+6: restart to use it"_qs);
    }

    // The node's own states are told in the status line's words; the tray keeps its own
    // where the user must act before the node can run.
    void toolTipSaysTheStatusLine() {
        const QString line = u"The network refused the connection (503). Trying again in 40 s"_qs;
        // Status and tooltip get the same inputs here, as the status is derived by trayStatus and
        // not written by hand.
        const TrayInputs reconnecting{
            .signedInWithX = true, .wantedOn = true, .reconnecting = true, .statusLine = line};
        // The status line replaces the tray's words, and the figures still follow beneath it.
        QCOMPARE(trayToolTip(trayStatus(reconnecting), reconnecting, TrayFigures{2, 1}),
                 u"Norvane Network: "_qs + line +
                     u"\nTotal Balance: 2.00\nToday's Earnings: 1.00"_qs);
        // Attention again, but the node is on, so the status line is used, with its "Paused: " in
        // front.
        const TrayInputs paused{.signedInWithX = true,
                                .nodeOn = true,
                                .xNeedsSignIn = true,
                                .statusLine = u"Paused: X needs you to sign in again"_qs};
        QCOMPARE(trayToolTip(trayStatus(paused), paused, std::nullopt),
                 u"Norvane Network: Paused: X needs you to sign in again"_qs);
        // A status line is given and must be passed over: "The node is off" would not tell the
        // user that a sign-in is what is missing.
        const TrayInputs signedOut{.statusLine = u"The node is off"_qs};
        QCOMPARE(trayToolTip(trayStatus(signedOut), signedOut, std::nullopt),
                 u"Norvane Network: sign in to run the node"_qs);
    }

    void eachStatusHasItsOwnDot() {
        // A plain black base lets the dot's colour be told from the icon beneath it by reading
        // single pixels.
        QPixmap base(64, 64);
        base.fill(Qt::black);
        const QIcon applicationIcon(base);
        QList<QRgb> seen;
        // The list is written out, so a status added later is covered once it is entered here.
        for (const TrayStatus status :
             {TrayStatus::Off, TrayStatus::Connecting, TrayStatus::Offline, TrayStatus::On,
              TrayStatus::Scraping, TrayStatus::Attention, TrayStatus::Reconnecting}) {
            // The 64-pixel base is requested at 32, and the pixel positions below count on exactly
            // that size, which is why it is checked first.
            const QImage image = trayIcon(applicationIcon, status).pixmap(32, 32).toImage();
            QCOMPARE(image.size(), QSize(32, 32));
            // The dot's centre has the status's colour; the opposite corner keeps the icon.
            const QRgb dot = image.pixel(24, 24);
            QCOMPARE(QColor(dot), trayDotColor(status));
            QCOMPARE(QColor(image.pixel(4, 4)), QColor(Qt::black));
            // Besides matching trayDotColor, the painted colours must differ from one another; two
            // statuses sharing a colour would pass the comparison above but stop here.
            QVERIFY(!seen.contains(dot));
            seen.append(dot);
        }
    }
};

// Pixmaps need a GUI application object, which the guiless main used by the other tests does not
// create.
QTEST_MAIN(TrayStatusTest)
#include "tray_status_test.moc"
