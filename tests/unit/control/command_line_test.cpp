// The program's arguments: what each asks for, the wrong ones refused with one line, and
// the help listing every option the parser knows.
#include "feature/control/command_line.h"

#include <QTest>

using norvane::CommandLine;
using norvane::CommandLineOptions;
using Action = CommandLine::Action;

Q_DECLARE_METATYPE(CommandLine::Action)

class CommandLineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsWhatIsAsked_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("nodeOn");
        QTest::addColumn<QStringList>("positional");
        const QString link = QStringLiteral("norvanenetwork://nodeapp?del=x");
        QTest::newRow("nothing") << QStringList{} << Action::Run << false << QStringList{};
        QTest::newRow("a link") << QStringList{link} << Action::Run << false << QStringList{link};
        QTest::newRow("after --") << QStringList{QStringLiteral("--"), QStringLiteral("--status")}
                                  << Action::Run << false
                                  << QStringList{QStringLiteral("--status")};
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << Action::Help << false
                              << QStringList{};
        QTest::newRow("short help")
            << QStringList{QStringLiteral("-h")} << Action::Help << false << QStringList{};
        QTest::newRow("help wins over an action")
            << QStringList{QStringLiteral("--status"), QStringLiteral("--help")} << Action::Help
            << false << QStringList{};
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << Action::Version
                                 << false << QStringList{};
        QTest::newRow("status") << QStringList{QStringLiteral("--status")} << Action::Status
                                << false << QStringList{};
        QTest::newRow("node on") << QStringList{QStringLiteral("--node"), QStringLiteral("on")}
                                 << Action::Node << true << QStringList{};
        QTest::newRow("node=off") << QStringList{QStringLiteral("--node=off")} << Action::Node
                                  << false << QStringList{};
        QTest::newRow("quit") << QStringList{QStringLiteral("--quit")} << Action::Quit << false
                              << QStringList{};
        QTest::newRow("minimized") << QStringList{QStringLiteral("--minimized")}
                                   << Action::Minimized << false << QStringList{};
        QTest::newRow("doctor") << QStringList{QStringLiteral("--doctor")} << Action::Doctor
                                << false << QStringList{};
    }

    void readsTheBundlePath_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("bundlePath");
        QTest::newRow("after --doctor")
            << QStringList{QStringLiteral("--doctor"), QStringLiteral("--bundle"),
                           QStringLiteral("a b.zip")}
            << QStringLiteral("a b.zip");
        QTest::newRow("before --doctor, inline")
            << QStringList{QStringLiteral("--bundle=-odd.zip"), QStringLiteral("--doctor")}
            << QStringLiteral("-odd.zip");
        QTest::newRow("a name like an option")
            << QStringList{QStringLiteral("--doctor"), QStringLiteral("--bundle"),
                           QStringLiteral("--quit")}
            << QStringLiteral("--quit");
    }

    void readsTheProfileOptions() {
        const CommandLine backup = CommandLineOptions::parse(
            {QStringLiteral("--export-profile"), QStringLiteral("a b.norvane-node"),
             QStringLiteral("--passphrase-file=secret.txt")});
        QVERIFY2(backup.error.isEmpty(), qPrintable(backup.error));
        QCOMPARE(backup.action, Action::ExportProfile);
        QCOMPARE(backup.profilePath, QStringLiteral("a b.norvane-node"));
        QCOMPARE(backup.passphrasePath, QStringLiteral("secret.txt"));
        QVERIFY(!backup.replaceNode);
        const CommandLine restore = CommandLineOptions::parse(
            {QStringLiteral("--replace"), QStringLiteral("--import-profile=n.norvane-node")});
        QVERIFY2(restore.error.isEmpty(), qPrintable(restore.error));
        QCOMPARE(restore.action, Action::ImportProfile);
        QCOMPARE(restore.profilePath, QStringLiteral("n.norvane-node"));
        QVERIFY(restore.replaceNode);
    }

    void readsTheBundlePath() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, bundlePath);
        const CommandLine commandLine = CommandLineOptions::parse(arguments);
        QVERIFY2(commandLine.error.isEmpty(), qPrintable(commandLine.error));
        QCOMPARE(commandLine.action, Action::Doctor);
        QCOMPARE(commandLine.bundlePath, bundlePath);
    }

    void readsWhatIsAsked() {
        QFETCH(QStringList, arguments);
        QFETCH(Action, action);
        QFETCH(bool, nodeOn);
        QFETCH(QStringList, positional);
        const CommandLine commandLine = CommandLineOptions::parse(arguments);
        QVERIFY2(commandLine.error.isEmpty(), qPrintable(commandLine.error));
        QCOMPARE(commandLine.action, action);
        QCOMPARE(commandLine.nodeOn, nodeOn);
        QCOMPARE(commandLine.positional, positional);
    }

    void readsHowToRun_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("headless");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QStringList>("positional");
        const QString link = QStringLiteral("norvanenetwork://nodeapp?del=x");
        QTest::newRow("window") << QStringList{} << false << QString() << QStringList{};
        QTest::newRow("headless") << QStringList{QStringLiteral("--headless")} << true << QString()
                                  << QStringList{};
        QTest::newRow("link") << QStringList{QStringLiteral("--link"), link} << false << link
                              << QStringList{};
        QTest::newRow("headless with link=")
            << QStringList{QStringLiteral("--link=") + link, QStringLiteral("--headless")} << true
            << link << QStringList{};
        QTest::newRow("headless with a link argument")
            << QStringList{QStringLiteral("--headless"), link} << true << QString()
            << QStringList{link};
    }

    void readsHowToRun() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, headless);
        QFETCH(QString, link);
        QFETCH(QStringList, positional);
        const CommandLine commandLine = CommandLineOptions::parse(arguments);
        QVERIFY2(commandLine.error.isEmpty(), qPrintable(commandLine.error));
        QCOMPARE(commandLine.action, Action::Run);
        QCOMPARE(commandLine.headless, headless);
        QCOMPARE(commandLine.link, link);
        QCOMPARE(commandLine.positional, positional);
    }

    void readsVerbose() {
        for (const QStringList& arguments :
             {QStringList{QStringLiteral("--headless"), QStringLiteral("--verbose")},
              QStringList{QStringLiteral("--verbose"), QStringLiteral("--doctor")}}) {
            const CommandLine commandLine = CommandLineOptions::parse(arguments);
            QVERIFY2(commandLine.error.isEmpty(), qPrintable(commandLine.error));
            QVERIFY(commandLine.verbose);
        }
        QVERIFY(!CommandLineOptions::parse({QStringLiteral("--headless")}).verbose);
    }

    void refusesWrongArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown long option")
            << QStringList{QStringLiteral("--frobnicate")}
            << QStringLiteral("Unknown option \"--frobnicate\"; see --help.");
        QTest::newRow("unknown short option")
            << QStringList{QStringLiteral("-x")}
            << QStringLiteral("Unknown option \"-x\"; see --help.");
        QTest::newRow("single-dash long option")
            << QStringList{QStringLiteral("-status")}
            << QStringLiteral("Unknown option \"-status\"; see --help.");
        QTest::newRow("control characters are not echoed")
            << QStringList{QStringLiteral("--a\x1b[2Jb")}
            << QStringLiteral("Unknown option \"--a?[2Jb\"; see --help.");
        QTest::newRow("node without a value") << QStringList{QStringLiteral("--node")}
                                              << QStringLiteral("--node needs a value: on or off");
        QTest::newRow("node with another value")
            << QStringList{QStringLiteral("--node"), QStringLiteral("maybe")}
            << QStringLiteral("--node takes on or off, not \"maybe\"");
        QTest::newRow("node= empty") << QStringList{QStringLiteral("--node=")}
                                     << QStringLiteral("--node takes on or off, not \"\"");
        QTest::newRow("value on a switch") << QStringList{QStringLiteral("--status=1")}
                                           << QStringLiteral("--status takes no value");
        QTest::newRow("bundle without doctor")
            << QStringList{QStringLiteral("--bundle"), QStringLiteral("x.zip")}
            << QStringLiteral("--bundle is given only with --doctor");
        QTest::newRow("bundle without a file")
            << QStringList{QStringLiteral("--doctor"), QStringLiteral("--bundle")}
            << QStringLiteral("--bundle needs a value: a FILE");
        QTest::newRow("bundle twice")
            << QStringList{QStringLiteral("--doctor"), QStringLiteral("--bundle=a.zip"),
                           QStringLiteral("--bundle=b.zip")}
            << QStringLiteral("--bundle can be given only once");
        QTest::newRow("a backup without a file")
            << QStringList{QStringLiteral("--export-profile")}
            << QStringLiteral("--export-profile needs a value: a FILE");
        QTest::newRow("a passphrase file alone")
            << QStringList{QStringLiteral("--passphrase-file"), QStringLiteral("p.txt")}
            << QStringLiteral("--passphrase-file is given only with --export-profile or "
                              "--import-profile");
        QTest::newRow("replace with a backup")
            << QStringList{QStringLiteral("--export-profile=a"), QStringLiteral("--replace")}
            << QStringLiteral("--replace is given only with --import-profile");
        QTest::newRow("backup and restore")
            << QStringList{QStringLiteral("--export-profile=a"),
                           QStringLiteral("--import-profile=b")}
            << QStringLiteral("--export-profile and --import-profile cannot be given together");
        QTest::newRow("verbose with the window")
            << QStringList{QStringLiteral("--verbose")}
            << QStringLiteral("--verbose is given only with --headless or --doctor");
        QTest::newRow("verbose with a command")
            << QStringList{QStringLiteral("--status"), QStringLiteral("--verbose")}
            << QStringLiteral("--verbose is given only with --headless or --doctor");
        QTest::newRow("two actions")
            << QStringList{QStringLiteral("--status"), QStringLiteral("--quit")}
            << QStringLiteral("--status and --quit cannot be given together");
        QTest::newRow("the same action twice")
            << QStringList{QStringLiteral("--quit"), QStringLiteral("--quit")}
            << QStringLiteral("--quit and --quit cannot be given together");
        QTest::newRow("an action with a link")
            << QStringList{QStringLiteral("--status"), QStringLiteral("norvanenetwork://x")}
            << QStringLiteral("--status takes no other arguments, not \"norvanenetwork://x\"");
        QTest::newRow("an action headless")
            << QStringList{QStringLiteral("--headless"), QStringLiteral("--status")}
            << QStringLiteral("--status and --headless cannot be given together");
        QTest::newRow("link without a value")
            << QStringList{QStringLiteral("--link")}
            << QStringLiteral("--link needs a value: a deep link");
        QTest::newRow("link= empty") << QStringList{QStringLiteral("--link=")}
                                     << QStringLiteral("--link needs a value: a deep link");
        QTest::newRow("two links")
            << QStringList{QStringLiteral("--link=a:"), QStringLiteral("--link=b:")}
            << QStringLiteral("--link can be given once");
        QTest::newRow("link and a link argument")
            << QStringList{QStringLiteral("--link=a:"), QStringLiteral("b:")}
            << QStringLiteral("--link takes the place of the link argument, not also \"b:\"");
    }

    void refusesWrongArguments() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const CommandLine commandLine = CommandLineOptions::parse(arguments);
        QCOMPARE(commandLine.error, error);
        QCOMPARE(commandLine.action, Action::Run);
    }

    void helpListsEveryOptionTheParserTakes() {
        const QString help = CommandLineOptions::helpText(QStringLiteral("norvanenetwork"));
        QVERIFY(help.startsWith(u"Usage: norvanenetwork "));
        for (const QString& line : help.split(u'\n')) {
            QVERIFY2(line.size() <= 80, qPrintable(line));
        }
        for (const auto& option : CommandLineOptions::all()) {
            const QString name = u"--" + option.name;
            QVERIFY2(help.contains(name), qPrintable(name));
            QVERIFY2(help.simplified().contains(option.description), qPrintable(name));
            QStringList arguments{name};
            if (!option.values.isEmpty()) {
                arguments.append(option.values.constFirst());
            } else if (!option.valueName.isEmpty()) {
                QVERIFY2(help.contains(u'<' + option.valueName + u'>'), qPrintable(name));
                // --bundle goes with --doctor; --link takes a link of the client's own.
                arguments = option.action == Action::Doctor
                                ? QStringList{QStringLiteral("--doctor"), name,
                                              QStringLiteral("report.zip")}
                                : QStringList{name, QStringLiteral("norvanenetwork://x")};
            }
            // The profile's companions go with a backup or a restore.
            if (option.name == u"passphrase-file") {
                arguments = {QStringLiteral("--export-profile"), QStringLiteral("a.norvane-node"),
                             name, QStringLiteral("passphrase.txt")};
            } else if (option.name == u"replace") {
                arguments = {QStringLiteral("--import-profile"), QStringLiteral("a.norvane-node"),
                             name};
            } else if (option.name == u"verbose") {
                // --verbose goes with --headless (or --doctor).
                arguments.prepend(QStringLiteral("--headless"));
            }
            // Every listed option is one the parser accepts.
            const CommandLine parsed = CommandLineOptions::parse(arguments);
            QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
            QCOMPARE(parsed.action, option.action);
        }
    }
};

QTEST_APPLESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
