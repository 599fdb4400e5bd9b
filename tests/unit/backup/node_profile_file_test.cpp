// The node profile file: sealed and opened again, read as hostile input. Every region of
// the file, changed or cut, gives its own clear error; a wrong passphrase is told apart.
#include "feature/backup/node_profile_file.h"

#include <QTest>
#include <QTimeZone>
#include <QtEndian>
#include <sodium.h>

using namespace norvane;
using namespace norvane::nodeProfileFile;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(norvane::nodeProfileFile::Problem)

namespace {

// Cheap enough for a test; files in use are sealed at the moderate cost.
constexpr KdfCost testCost{1, 1024};
const QByteArray passphrase = "correct horse battery staple"_ba;

// Offsets of the header's fields, for a principal of `principalSize` characters.
constexpr qsizetype versionAt = 8;
constexpr qsizetype kdfAt = 10;
constexpr qsizetype passesAt = 12;
constexpr qsizetype memoryAt = 16;
constexpr qsizetype saltAt = 20;
constexpr qsizetype nonceAt = 36;
constexpr qsizetype createdAt = 60;
constexpr qsizetype principalAt = 70;

NodeProfile sampleProfile() {
    NodeProfile profile;
    profile.principal = u"hiyll-42enm-5uazk-nycun-xlqf7-uzw3h-s4o6b-2g76r-zenbz-igccs-hqe"_s;
    profile.createdAt = QDateTime::fromSecsSinceEpoch(1797552000, Qt::UTC);
    profile.storeValues = {{u"principalId"_s, profile.principal},
                           {u"privKeySaved"_s, u"c2VjcmV0LWtleS1ieXRlcw=="_s},
                           {u"twitterSession"_s, u"{\"token\":\"t\",\"secret\":\"s\"}"_s}};
    QNetworkCookie session("auth_token"_ba, "abc"_ba);
    session.setDomain(u".x.com"_s);
    session.setPath(u"/"_s);
    session.setSecure(true);
    session.setHttpOnly(true);
    session.setSameSitePolicy(QNetworkCookie::SameSite::Lax);
    session.setExpirationDate(QDateTime::fromSecsSinceEpoch(1829088000, Qt::UTC));
    // Host-only, on an address, as the local network's X sets it: no leading dot.
    QNetworkCookie hostOnly("ct0"_ba, "d;e f"_ba);
    hostOnly.setDomain(u"127.0.0.1"_s);
    hostOnly.setPath(u"/"_s);
    profile.xCookies = {session, hostOnly};
    return profile;
}

qsizetype checksumEnd(const QByteArray& file) {
    const auto principalSize = qFromBigEndian<quint16>(file.constData() + principalAt - 2);
    return principalAt + principalSize + 16 + 16;
}

// The header's checksum made right again after a deliberate change.
void rechecksum(QByteArray& file) {
    const qsizetype checked = checksumEnd(file) - 16;
    crypto_generichash(reinterpret_cast<unsigned char*>(file.data()) + checked, 16,
                       reinterpret_cast<const unsigned char*>(file.constData()),
                       static_cast<unsigned long long>(checked), nullptr, 0);
}

QByteArray flipped(QByteArray file, qsizetype at) {
    file[at] = static_cast<char>(file.at(at) ^ 0x01);
    return file;
}

} // namespace

class NodeProfileFileTest : public QObject {
    Q_OBJECT

private:
    QByteArray _file;

    Problem problemOpening(const QByteArray& file, const QByteArray& pass = passphrase) {
        try {
            open(file, pass);
        } catch (const Error& error) {
            // Every error reads as a sentence a user can act on.
            [&] {
                QVERIFY(!error.message().isEmpty());
            }();
            return error.problem();
        }
        return static_cast<Problem>(-1);
    }

private Q_SLOTS:
    void initTestCase() { _file = seal(sampleProfile(), passphrase, testCost); }

    void opensWhatItSealed() {
        QCOMPARE(open(_file, passphrase), sampleProfile());
        // The clear header tells the file apart without the passphrase.
        const Header header = readHeader(_file);
        QCOMPARE(header.version, 1);
        QCOMPARE(header.principal, sampleProfile().principal);
        QCOMPARE(header.createdAt, sampleProfile().createdAt);
        QCOMPARE(header.cost, testCost);
        // Nothing secret stands in the clear.
        QVERIFY(!_file.contains("c2VjcmV0LWtleS1ieXRlcw=="));
        QVERIFY(!_file.contains("auth_token"));
        // Sealed twice, the same profile gives other bytes (fresh salt and nonce).
        QVERIFY(seal(sampleProfile(), passphrase, testCost) != _file);
    }

    void sealsAtTheModerateCostByDefault() {
        QCOMPARE(moderateCost(), (KdfCost{3, 256 * 1024}));
        const QByteArray file = seal(sampleProfile(), passphrase);
        QCOMPARE(readHeader(file).cost, moderateCost());
        QCOMPARE(open(file, passphrase), sampleProfile());
    }

    void wrongPassphraseIsToldApart() {
        QCOMPARE(problemOpening(_file, "correct horse battery stapler"_ba),
                 Problem::wrongPassphrase);
        QCOMPARE(problemOpening(_file, QByteArray()), Problem::wrongPassphrase);
    }

    void aChangedByteInEveryRegion_data() {
        QTest::addColumn<qsizetype>("at");
        QTest::addColumn<Problem>("expected");
        const qsizetype end = checksumEnd(_file);
        QTest::newRow("magic") << qsizetype(0) << Problem::notAProfile;
        QTest::newRow("version") << versionAt + 1 << Problem::unknownVersion;
        QTest::newRow("KDF id") << kdfAt << Problem::damagedHeader;
        QTest::newRow("passes") << passesAt + 3 << Problem::damagedHeader;
        QTest::newRow("memory") << memoryAt + 2 << Problem::damagedHeader;
        QTest::newRow("salt") << saltAt + 5 << Problem::damagedHeader;
        QTest::newRow("nonce") << nonceAt + 7 << Problem::damagedHeader;
        QTest::newRow("creation time") << createdAt + 7 << Problem::damagedHeader;
        QTest::newRow("principal") << principalAt + 3 << Problem::damagedHeader;
        QTest::newRow("key check") << end - 20 << Problem::damagedHeader;
        QTest::newRow("header checksum") << end - 1 << Problem::damagedHeader;
        QTest::newRow("sealed length") << end << Problem::truncated;
        QTest::newRow("ciphertext") << end + 10 << Problem::damagedBody;
        QTest::newRow("tag") << _file.size() - 3 << Problem::damagedBody;
    }

    void aChangedByteInEveryRegion() {
        QFETCH(qsizetype, at);
        QFETCH(Problem, expected);
        QCOMPARE(problemOpening(flipped(_file, at)), expected);
    }

    void everyCutIsAnError() {
        for (qsizetype size = 0; size < _file.size(); ++size) {
            const Problem problem = problemOpening(_file.left(size));
            QVERIFY2(problem == Problem::truncated || problem == Problem::notAProfile ||
                         problem == Problem::damagedHeader,
                     qPrintable(u"cut at %1"_s.arg(size)));
        }
        QCOMPARE(problemOpening(_file + "x"_ba), Problem::damagedBody);
    }

    void parametersOutOfRange_data() {
        QTest::addColumn<quint32>("passes");
        QTest::addColumn<quint32>("memoryKiB");
        QTest::newRow("no passes") << 0u << 1024u;
        QTest::newRow("too many passes") << 1000u << 1024u;
        QTest::newRow("no memory") << 1u << 0u;
        QTest::newRow("4 TiB of memory") << 1u << 0xffffffffu;
    }

    void parametersOutOfRange() {
        QFETCH(quint32, passes);
        QFETCH(quint32, memoryKiB);
        QByteArray file = _file;
        qToBigEndian(passes, file.data() + passesAt);
        qToBigEndian(memoryKiB, file.data() + memoryAt);
        rechecksum(file);
        QCOMPARE(problemOpening(file), Problem::badParameters);
        // A writer refuses them too.
        QVERIFY_THROWS_EXCEPTION(NorvaneError,
                                 seal(sampleProfile(), passphrase, KdfCost{passes, memoryKiB}));
    }

    void unknownVersionAndCipher() {
        QByteArray file = _file;
        qToBigEndian<quint16>(2, file.data() + versionAt);
        rechecksum(file);
        QCOMPARE(problemOpening(file), Problem::unknownVersion);
        file = _file;
        file[kdfAt + 1] = 7;
        rechecksum(file);
        QCOMPARE(problemOpening(file), Problem::badParameters);
    }

    void overTheSizeBound() {
        QCOMPARE(problemOpening(_file + QByteArray(maximumFileSize, 'x')), Problem::tooLarge);
    }
};

QTEST_GUILESS_MAIN(NodeProfileFileTest)
#include "node_profile_file_test.moc"
