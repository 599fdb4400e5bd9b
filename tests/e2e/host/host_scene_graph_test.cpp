// What draws the real program's window on a display whose OpenGL is drawn on the CPU (Xvfb
// has no GPU, so its OpenGL is always Mesa's software one): OpenGL unless the software
// scene graph is asked for, and a backend of Qt Quick's the user names; in every case the
// window shows its first frame.
#include "client_launcher.h"
#include "x_session.h"

#include <QTest>

namespace {

constexpr int startLimitMs = 240000;

// What Qt Quick says on standard error with QSG_INFO once it loads the software backend.
const QString softwareLoaded = QStringLiteral("Loading backend software");

} // namespace

class HostSceneGraphTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        const QString error = _x.start(false);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void softwareWhereOpenGlIsDrawnOnTheCpu_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("software");
        // Windows on a display keep OpenGL unless asked (the file dialog, see the backend).
        QTest::newRow("nothing asked") << QString() << QString() << false;
        QTest::newRow("OpenGL asked for") << u"NORVANE_SCENE_GRAPH"_qs << u"opengl"_qs << false;
        QTest::newRow("Qt's backend named") << u"QSG_RHI_BACKEND"_qs << u"opengl"_qs << false;
        QTest::newRow("Qt Quick's backend named") << u"QT_QUICK_BACKEND"_qs << u"rhi"_qs << false;
        QTest::newRow("software asked for") << u"NORVANE_SCENE_GRAPH"_qs << u"software"_qs << true;
    }

    void softwareWhereOpenGlIsDrawnOnTheCpu() {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(bool, software);
        ClientLauncher launcher(_x.display());
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("QSG_INFO"), QStringLiteral("1"));
        if (!variable.isEmpty()) {
            extra.insert(variable, value);
        }
        ClientLauncher::Client client = launcher.start({}, extra);
        const auto stop = stopWhenDone(client);
        QVERIFY2(!ClientLauncher::waitUntilShown(client.tracePath, startLimitMs).isEmpty(),
                 "the window was not shown");
        const QString output = ClientLauncher::output(client);
        QVERIFY2(output.contains(softwareLoaded) == software, qPrintable(output));
    }

private:
    XSession _x;
};

QTEST_GUILESS_MAIN(HostSceneGraphTest)
#include "host_scene_graph_test.moc"
