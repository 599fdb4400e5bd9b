// The start entry at sign-in on Linux: a valid desktop entry in the autostart folder of
// $XDG_CONFIG_HOME that starts this program with its arguments, and its removal.
#include "platform/autostart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using norvane::platform::Autostart;

class AutostartTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        QVERIFY(_config.isValid());
        QVERIFY(_home.isValid());
        qputenv("XDG_CONFIG_HOME", _config.path().toUtf8());
        qputenv("HOME", _home.path().toUtf8());
        // Each case starts with no entry.
        QDir(_config.path() + QStringLiteral("/autostart")).removeRecursively();
    }

    void writtenIntoXdgConfigHomeAndRemoved() {
        Autostart autostart(QStringLiteral("norvanenetwork"), QStringLiteral("Norvane Network"));
        const QString path = _config.path() + QStringLiteral("/autostart/norvanenetwork.desktop");
        QCOMPARE(autostart.entryPath(), path);
        QVERIFY(!autostart.isEnabled());

        QVERIFY2(autostart.enable(QStringLiteral("/usr/bin/norvanenetwork"),
                                  {QStringLiteral("--minimized")}),
                 qPrintable(autostart.error()));
        QVERIFY(autostart.isEnabled());
        const QStringList lines = entryLines(path);
        QCOMPARE(lines.first(), QStringLiteral("[Desktop Entry]"));
        QVERIFY(lines.contains(u"Type=Application"));
        QVERIFY(lines.contains(u"Name=Norvane Network"));
        QVERIFY(lines.contains(u"Exec=/usr/bin/norvanenetwork --minimized"));
        validate(path);

        // Written again, it is replaced, not appended to.
        QVERIFY(autostart.enable(QStringLiteral("/usr/bin/norvanenetwork"),
                                 {QStringLiteral("--minimized")}));
        QCOMPARE(entryLines(path), lines);

        QVERIFY(autostart.disable());
        QVERIFY(!QFile::exists(path));
        QVERIFY(!autostart.isEnabled());
        // Nothing to remove is no failure.
        QVERIFY(autostart.disable());
    }

    void withoutXdgConfigHomeTheHomeConfigFolder() {
        qputenv("XDG_CONFIG_HOME", "");
        Autostart autostart(QStringLiteral("norvanenetwork"), QStringLiteral("Norvane Network"));
        QCOMPARE(autostart.entryPath(),
                 _home.path() + QStringLiteral("/.config/autostart/norvanenetwork.desktop"));
        QVERIFY(autostart.enable(QStringLiteral("/usr/bin/norvanenetwork"), {}));
        QVERIFY(QFile::exists(autostart.entryPath()));
        QVERIFY(autostart.disable());
    }

    void awkwardProgramPathsStayOneArgument_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("space") << QStringLiteral("/opt/Norvane Network/norvanenetwork")
                               << QStringLiteral(
                                      R"(Exec="/opt/Norvane Network/norvanenetwork" --minimized)");
        // In the file the launcher's backslash before $ is itself escaped.
        QTest::newRow("dollar and quote")
            << QStringLiteral(R"(/opt/a$b"c/norvanenetwork)")
            << QStringLiteral(R"(Exec="/opt/a\\$b\\"c/norvanenetwork" --minimized)");
        QTest::newRow("percent") << QStringLiteral("/opt/100%/norvanenetwork")
                                 << QStringLiteral("Exec=/opt/100%%/norvanenetwork --minimized");
    }

    void awkwardProgramPathsStayOneArgument() {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        Autostart autostart(QStringLiteral("norvanenetwork"), QStringLiteral("Norvane Network"));
        QVERIFY(autostart.enable(program, {QStringLiteral("--minimized")}));
        QVERIFY2(entryLines(autostart.entryPath()).contains(exec),
                 qPrintable(entryLines(autostart.entryPath()).join(u'\n')));
        validate(autostart.entryPath());
    }

    void aPathWithANewlineIsRefused() {
        Autostart autostart(QStringLiteral("norvanenetwork"), QStringLiteral("Norvane Network"));
        QVERIFY(!autostart.enable(QStringLiteral("/opt/x\nExec=/bin/evil"), {}));
        QVERIFY(!autostart.error().isEmpty());
        QVERIFY(!autostart.isEnabled());
    }

private:
    static QStringList entryLines(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // desktop-file-validate, where it is installed, finds no error.
    static void validate(const QString& path) {
        const QString validator =
            QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validator.isEmpty()) {
            qInfo("desktop-file-validate is not installed; the entry's syntax is not checked");
            return;
        }
        QProcess process;
        process.start(validator, {path});
        QVERIFY(process.waitForFinished(30000));
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(process.exitCode() == 0 && !output.contains(u"error"), qPrintable(output));
    }

    QTemporaryDir _config;
    QTemporaryDir _home;
};

QTEST_GUILESS_MAIN(AutostartTest)
#include "autostart_test.moc"
