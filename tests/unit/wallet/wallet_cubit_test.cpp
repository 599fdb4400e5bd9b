// The wallet controller without a chain: owner keys, mint amounts, the state's copy rules,
// and every failure that must be logged before any request reaches the node.
#include "core/logger/error_logger.h"
#include "feature/home/presentation/cubit/wallet_cubit.h"
#include "feature/wallet/mint_amount.h"
#include "feature/wallet/norvane_wallet_service.h"
#include "feature/wallet/owner_key.h"
#include "logged_errors.h"
#include "temporary_home.h"

#include "core/async/task.h"
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <evm/error.h>

using namespace norvane;
using namespace Qt::StringLiterals;

namespace {

// anvil's first development account; stands for the funding key.
const QString fundingKey = u"ac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80"_s;
// The text form, dashes included, is what the key is cut from: its first 32 characters run up to
// "cai-qp4v" and everything after them is ignored.
const QString principal = u"tfuft-aqaaa-aaaaa-aaaoq-cai-qp4vh-sqx3y-zvdnd-7kgyo-qae"_s;
// A valid EIP-55 address, and the same with one letter's case changed.
const QString checksummed = u"0x5FbDB2315678afecb367f032d93F642f64180aa3"_s;
// Only the case of the first letter after "0x" differs, so both strings spell the same 20 bytes.
// EIP-55 keeps its checksum in the letter case, which is why this one must be refused.
const QString wrongChecksum = u"0x5fbDB2315678afecb367f032d93F642f64180aa3"_s;

} // namespace

// Works with a local TCP listener in place of a node. Table rows use an empty expected string to
// mean "must throw", so a row whose real result is an empty string can't be added.
class WalletCubitTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _home;
    QTcpServer _node; // never answers: any connection is a request that should not be made
    // Counts up over the whole run and is not reset between rows, so a test compares it with a
    // value taken at its own start.
    int _connections = 0;

    // Reads the port at call time, so it may be called only after initTestCase has made _node
    // listen; before that serverPort() is 0.
    ChainSettings settings() const {
        return ChainSettings{u"http://127.0.0.1:%1/"_s.arg(_node.serverPort()),
                             ChainSettings::monadTestnetChainId,
                             checksummed,
                             checksummed,
                             checksummed,
                             fundingKey};
    }

private Q_SLOTS:
    void initTestCase() {
        norvane::test::useTemporaryHome(_home);
        // No port is given, so the system picks a free one and parallel runs don't collide.
        QVERIFY(_node.listen(QHostAddress::LocalHost));
        connect(&_node, &QTcpServer::newConnection, this, [this] { ++_connections; });
    }

    // Blocks until the log read has finished, while _home still exists: the directory is a member
    // and is removed only when the test object is destroyed.
    void cleanupTestCase() { QCoro::waitFor(ErrorLogger::readLogs()); }

    void ownerKeyIsTheFirst32BytesOfThePrincipal_data() {
        QTest::addColumn<QString>("principalId");
        QTest::addColumn<QString>("ownerKey");
        // The expected key is the hex of the characters themselves, not of the decoded principal:
        // "t" gives 74, "f" gives 66 and the dash gives 2d. 32 characters make 64 hex digits.
        QTest::newRow("principal")
            << principal << u"74667566742d61716161612d61616161612d6161616f712d6361692d71703476"_s;
        // The boundary: 32 characters are enough and all of them are used, from "a" (61) to "5"
        // (35). The next row, one character shorter, must throw.
        QTest::newRow("exactly 32")
            << u"abcdefghijklmnopqrstuvwxyz012345"_s
            << u"6162636465666768696a6b6c6d6e6f707172737475767778797a303132333435"_s;
        QTest::newRow("31 is too short") << u"abcdefghijklmnopqrstuvwxyz01234"_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void ownerKeyIsTheFirst32BytesOfThePrincipal() {
        QFETCH(QString, principalId);
        QFETCH(QString, ownerKey);
        // An empty expected key marks the rows that must throw; a short principal is neither
        // padded nor given a shorter key.
        if (ownerKey.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(std::out_of_range, ownerKeyFromPrincipal(principalId));
        } else {
            QCOMPARE(ownerKeyFromPrincipal(principalId), ownerKey);
        }
    }

    void mintAmountTruncatesTheEarningInTokenUnits_data() {
        QTest::addColumn<double>("earning");
        QTest::addColumn<QString>("units");
        // One token is 10^18 units, so 0.5 becomes 5 followed by 17 zeros. 0.5 and 1.25 are exact
        // in binary, which lets the test compare every digit.
        QTest::newRow("0.5") << 0.5 << u"500000000000000000"_s;
        QTest::newRow("1.25") << 1.25 << u"1250000000000000000"_s;
        QTest::newRow("0") << 0.0 << u"0"_s;
        // 2.5e-18 times 10^18 is 2.5 units and the fraction is cut, not rounded. The next row
        // shows the same below one: 0.9 of a unit gives 0, without an error.
        QTest::newRow("2.5 units truncated") << 2.5e-18 << u"2"_s;
        QTest::newRow("below one unit") << 0.9e-18 << u"0"_s;
        QTest::newRow("negative") << -1.0 << QString();
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << QString();
    }

    void mintAmountTruncatesTheEarningInTokenUnits() {
        QFETCH(double, earning);
        QFETCH(QString, units);
        // Zero is written "0", so it is not taken for a failure; only the negative and NaN rows
        // leave the column empty and expect evm::Error.
        if (units.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(evm::Error, mintAmount(earning));
        } else {
            QCOMPARE(evm::toDecimal(mintAmount(earning)), units);
        }
    }

    void copyWithKeepsServiceAndEntityUnlessGiven() {
        const auto service =
            std::make_shared<NorvaneWalletService>(u"http://x"_s, 10143, checksummed, fundingKey);
        const NorvaneWalletEntity entity{u"aa"_s, u"0x1"_s, u"0x2"_s, std::nullopt};
        const WalletState connected =
            WalletState{}.copyWith({RequestStatus::success, service, entity});
        // Only the status is passed. Going back to loading must not lose the connected wallet, so
        // the service and the entity have to come from the old state.
        const WalletState loading = connected.copyWith({RequestStatus::loading});
        QCOMPARE(loading.status, RequestStatus::loading);
        QCOMPARE(loading.norvaneWalletService, service);
        QCOMPARE(loading.norvaneWalletEntity, std::optional(entity));
        // Another service object is another state, even with the same settings.
        const auto twin =
            std::make_shared<NorvaneWalletService>(u"http://x"_s, 10143, checksummed, fundingKey);
        // Only the service pointer changes here, so the inequality comes from comparing the
        // pointers and not what they point to.
        QVERIFY(connected != connected.copyWith({RequestStatus::success, twin}));
        QVERIFY(connected == connected.copyWith({RequestStatus::success}));
    }

    void failuresAreLoggedBeforeAnyRequest_data() {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QString>("principalId");
        QTest::addColumn<QString>("factory");
        QTest::addColumn<QString>("registry");
        QTest::addColumn<QString>("funding");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("reason");

        // Both prefixes are matched letter for letter at the start of the log line, trailing space
        // included; rewording the logged text breaks every row that uses it.
        const QString connectFailed = u"Failed to Connecting Norvane Wallet "_s;
        const QString recordFailed = u"Failed on Storing/Minting "_s;
        QTest::newRow("connect: nobody signed in")
            << false << QString() << checksummed << checksummed << fundingKey << connectFailed
            << u"No signed-in identity"_s;
        // This principal has 9 characters, so the 32-byte owner key can't be cut from it. The log
        // line must name the failure "RangeError", although the key function throws
        // std::out_of_range.
        QTest::newRow("connect: principal shorter than 32")
            << false << u"2vxsx-fae"_s << checksummed << checksummed << fundingKey << connectFailed
            << u"RangeError"_s;
        QTest::newRow("connect: factory with a wrong checksum")
            << false << principal << wrongChecksum << checksummed << fundingKey << connectFailed
            << u"checksum"_s;
        // Still 64 characters long, but the last two are not hex digits, so a check of the length
        // alone would let it pass.
        QTest::newRow("connect: funding key not a key")
            << false << principal << checksummed << checksummed << fundingKey.left(62) + u"zz"
            << connectFailed << u"key"_s;
        QTest::newRow("record: nobody signed in")
            << true << QString() << checksummed << checksummed << fundingKey << recordFailed
            << u"No signed-in identity"_s;
        QTest::newRow("record: registry with a wrong checksum")
            << true << principal << checksummed << wrongChecksum << fundingKey << recordFailed
            << u"checksum"_s;
        // 64 digits "f" are well-formed hex for 2^256 - 1, which is above the order of secp256k1,
        // so it can't be a private key. The error must come from the range, not the format.
        QTest::newRow("record: funding key out of the curve's range")
            << true << principal << checksummed << checksummed << QString(64, u'f') << recordFailed
            << u"key"_s;
    }

    void failuresAreLoggedBeforeAnyRequest() {
        QFETCH(bool, recording);
        QFETCH(QString, principalId);
        QFETCH(QString, factory);
        QFETCH(QString, registry);
        QFETCH(QString, funding);
        QFETCH(QString, prefix);
        QFETCH(QString, reason);

        ChainSettings chain = settings();
        chain.norvaneWalletFactory = factory;
        chain.norvaneDataIntegrityRegistry = registry;
        chain.fundingPk = funding;
        WalletCubit cubit(
            [principalId]() -> std::optional<InternetIdentityEntity> {
                // An empty principal in the row stands for nobody signed in: the cubit gets no
                // identity at all, not an identity with an empty id.
                if (principalId.isEmpty()) {
                    return std::nullopt;
                }
                return InternetIdentityEntity{principalId};
            },
            [chain] { return chain; });
        const int before = _connections;
        // Log entries pile up from row to row, so the check below is for exactly one more than
        // this.
        const qsizetype logsBefore = test::loggedErrors().size();

        if (recording) {
            QCoro::waitFor(cubit.storeStringHash(u"result text"_s, 1.0));
            // A failed recording leaves the status as it was, while a failed connect, below, stays
            // at loading with neither service nor entity set.
            QCOMPARE(cubit.state().status, RequestStatus::initial);
        } else {
            QCoro::waitFor(cubit.connectNorvaneWallet());
            QCOMPARE(cubit.state().status, RequestStatus::loading);
            QVERIFY(!cubit.state().norvaneWalletService && !cubit.state().norvaneWalletEntity);
        }
        // The listener reports a connection through the event loop. Without this turn a request
        // made by the cubit could go uncounted and the comparison would pass wrongly.
        QCoreApplication::processEvents();
        QCOMPARE(_connections, before);

        const QStringList errors = test::loggedErrors();
        QCOMPARE(errors.size(), logsBefore + 1);
        // last() is valid here because the size check above has returned from the test unless
        // there is at least one entry.
        QVERIFY2(errors.last().startsWith(prefix) && errors.last().contains(reason),
                 qPrintable(errors.last()));
        // The start of the funding key must not show up in the logged error, in either letter
        // case. 16 characters are enough to catch a key that is quoted in part.
        QVERIFY(!errors.last().contains(funding.left(16), Qt::CaseInsensitive));
    }
};

// The event loop that QCoro::waitFor and the listener need comes from the QCoreApplication made
// here. The moc include below is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(WalletCubitTest)
#include "wallet_cubit_test.moc"
