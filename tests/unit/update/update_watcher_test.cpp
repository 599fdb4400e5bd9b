// Noticing a package upgraded under the running client: Debian's version order, the
// version file read as outside input, and the watcher over a file replaced as dpkg does.
#include "feature/update/package_version.h"
#include "feature/update/update_watcher.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace norvane;
using namespace Qt::StringLiterals;

namespace {

// As dpkg installs a file: a new one beside it, renamed over the old.
void replaceFile(const QString& path, const QByteArray& bytes) {
    QFile next(path + u".dpkg-new"_s);
    QVERIFY(next.open(QIODevice::WriteOnly));
    QCOMPARE(next.write(bytes), bytes.size());
    // Closing writes out buffered bytes, so the file is complete before it takes over the watched
    // name.
    next.close();
    // The rename swaps the file in one step: a reader sees the old contents or the new, not a
    // mixture. It also puts a different file under the path, which is what the watcher has to cope
    // with.
    QVERIFY(std::rename(QFile::encodeName(next.fileName()).constData(),
                        QFile::encodeName(path).constData()) == 0);
}

} // namespace

// Tests the update notice from the bottom up: first compareDebianVersions, then
// readInstalledVersion, and last the UpdateWatcher that relies on a version order and a readable
// file. The watcher fixes the running version when it is constructed, so whether the version file
// exists by then decides what later contents are compared with. Files live in temporary
// directories that are removed with their test.
class UpdateWatcherTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void debianVersionOrder_data() {
        QTest::addColumn<QString>("older");
        QTest::addColumn<QString>("newer");
        QTest::newRow("build number") << u"1.0.0+5"_s << u"1.0.0+6"_s;
        // Compared as text, "10" would sort before "9"; runs of digits are compared by their
        // value.
        QTest::newRow("numbers, not text") << u"1.0.0+9"_s << u"1.0.0+10"_s;
        // The first difference decides: 1 is above 0 in the second number, and the build number 99
        // no longer counts.
        QTest::newRow("minor over build") << u"1.0.9+99"_s << u"1.1.0+1"_s;
        // A tilde sorts even before the end of the string, so a release candidate is older than
        // its release although its text is longer.
        QTest::newRow("tilde before the release") << u"1.1~rc1"_s << u"1.1"_s;
        // The number before the colon is compared first. Without one the epoch is 0, so 1:0.9 is
        // above 2.0.
        QTest::newRow("epoch wins") << u"2.0"_s << u"1:0.9"_s;
        QTest::newRow("revision") << u"1.0-1"_s << u"1.0-2"_s;
        // Plain character codes would give the opposite result, as "+" comes before "a" there.
        QTest::newRow("letters before symbols") << u"1.0a"_s << u"1.0+"_s;
        QTest::newRow("longer is newer") << u"1.0"_s << u"1.0.1"_s;
    }

    void debianVersionOrder() {
        QFETCH(QString, older);
        QFETCH(QString, newer);
        // Both directions are checked, because callers may rely on the sign whichever way round
        // they pass the versions. The size of the result is left open.
        QVERIFY(compareDebianVersions(older, newer) < 0);
        QVERIFY(compareDebianVersions(newer, older) > 0);
        QCOMPARE(compareDebianVersions(newer, newer), 0);
    }

    void leadingZerosAreTheSameVersion() {
        QCOMPARE(compareDebianVersions(u"1.0.05"_s, u"1.0.5"_s), 0);
    }

    void versionFileIsReadAsOutsideInput_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a version and a newline") << "1.0.0+6\n"_ba << u"1.0.0+6"_s;
        QTest::newRow("empty") << ""_ba << QString();
        QTest::newRow("two words") << "1.0 rm -rf\n"_ba << QString();
        QTest::newRow("not a version") << "<html>\n"_ba << QString();
        // Digits alone would make a valid version, so it is the length of 4096 that has this row
        // refused.
        QTest::newRow("far too long") << QByteArray(4096, '1') << QString();
        QTest::newRow("binary") << "\x01\x02\xff"_ba << QString();
    }

    void versionFileIsReadAsOutsideInput() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        const QTemporaryDir dir;
        const QString path = dir.filePath(u"version"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // value_or folds "no version" into an empty string, which lets the rows with a null
        // QString stand for refused contents.
        QCOMPARE(readInstalledVersion(path).value_or(QString()), expected);
    }

    void missingFileHasNoVersion() {
        const QTemporaryDir dir;
        QVERIFY(!readInstalledVersion(dir.filePath(u"version"_s)).has_value());
    }

    void noticesANewerPackageReplacedUnderIt() {
        const QTemporaryDir dir;
        const QString path = dir.filePath(u"version"_s);
        replaceFile(path, "1.0.0+5\n");
        // The running version is the installed one at start, whatever the build says.
        UpdateWatcher watcher(path, u"0.0.1"_s);
        int restarts = 0;
        watcher.setRestarter([&restarts] { ++restarts; });
        QVERIFY(!watcher.pending());
        // A restart asked for with no update pending must be ignored, so the counter stays at 0
        // even though a restarter is set.
        watcher.restartNow();
        QCOMPARE(restarts, 0);

        QSignalSpy changed(&watcher, &UpdateWatcher::changed);
        replaceFile(path, "1.0.0+6\n");
        // Runs the event loop until the signal comes. Nothing calls check() here, so the watcher
        // has to notice the replaced file by itself.
        QVERIFY(changed.wait(5000));
        QVERIFY(watcher.pending());
        QCOMPARE(watcher.version(), u"1.0.0+6"_s);
        QCOMPARE(watcher.notice(), u"Norvane Network was updated to 1.0.0+6. Restart to use it."_s);
        watcher.restartNow();
        QCOMPARE(restarts, 1);

        // Watched again after the rename: a later upgrade is seen as well.
        replaceFile(path, "1.0.0+7\n");
        QTRY_COMPARE_WITH_TIMEOUT(watcher.version(), u"1.0.0+7"_s, 5000);
    }

    void anOlderOrDamagedFileIsNoUpdate() {
        const QTemporaryDir dir;
        const QString path = dir.filePath(u"version"_s);
        replaceFile(path, "1.0.0+5\n");
        // The running version and the file agree at 1.0.0+5, so whatever is reported later stems
        // from the replacements below.
        UpdateWatcher watcher(path, u"1.0.0+5"_s);
        QSignalSpy changed(&watcher, &UpdateWatcher::changed);
        replaceFile(path, "1.0.0+4\n");
        // Calling check() reads the file at once, and the test need not wait for a file
        // notification that should lead to nothing.
        watcher.check();
        replaceFile(path, "garbage garbage\n");
        watcher.check();
        // Neither a downgrade to +4 nor an unreadable version may raise the notice, and no change
        // may be signalled for them.
        QVERIFY(!watcher.pending());
        QCOMPARE(changed.count(), 0);
    }

    void withoutAFileTheBuildsVersionRuns() {
        const QTemporaryDir dir;
        const QString path = dir.filePath(u"version"_s);
        // No file exists yet, so the running version is taken from the build's own, 1.0.0+5.
        UpdateWatcher watcher(path, u"1.0.0+5"_s);
        replaceFile(path, "1.0.0+5\n");
        watcher.check();
        // The file now appears with that same version. Its arrival alone is no update; the next
        // one, 1.0.1+1, is.
        QVERIFY(!watcher.pending());
        replaceFile(path, "1.0.1+1\n");
        watcher.check();
        QVERIFY(watcher.pending());
    }
};

QTEST_GUILESS_MAIN(UpdateWatcherTest)
#include "update_watcher_test.moc"
