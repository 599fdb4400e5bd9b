// Signing in with an Internet Computer identity against the devnet's node canister:
// the device identity and its store keys, sign-out and session restore, and the
// deep-link sign-in whose delegation chain (made by @dfinity/identity) the replica
// itself checks through `whoami`.
#include "core/env/env.h"
#include "core/logger/error_logger.h"
#include "core/overlay/loading_overlay.h"
#include "core/storage/encrypted_file_store.h"
#include "core/storage/secure_storage.h"
#include "devnet_env.h"
#include "devnet_process.h"
#include "feature/app/data/datasources/auth_local_data_source.h"
#include "feature/app/data/repositories/auth_repository_impl.h"
#include "feature/app/data/store_keys.h"
#include "feature/app/presentation/cubit/app_cubit.h"
#include "feature/app/services/internet_identity_service.h"
#include "ic/agent/actor.h"
#include "ic/identity/delegation_identity.h"
#include "ic/identity/ed25519_identity.h"
#include "logged_errors.h"
#include "temporary_home.h"

#include "core/async/task.h"
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace norvane;
using norvane::test::DevnetEnv;
using norvane::test::DevnetProcess;

namespace {

struct OracleChain {
    QByteArray json; // the chain's JSON form, compact
    QString principal;
};

// A chain from a fresh root key to `delegatedDerHex`, expiring at `expirationMs`.
OracleChain delegationChain(const QString& delegatedDerHex, qint64 expirationMs) {
    const QString rootSeed = ic::Ed25519Identity::generate().seedHex(); // 32 random bytes
    QString error;
    const QString out = DevnetProcess::runNode(
        test::sourceDir() + u"/tests/oracles/identity_delegation.mjs",
        {rootSeed, delegatedDerHex, QString::number(expirationMs), appEnv().nodeCanisterId()},
        &error);
    if (out.isEmpty()) {
        qWarning("oracle failed: %s", qPrintable(error));
        return {};
    }
    const QJsonObject answer = QJsonDocument::fromJson(out.toUtf8()).object();
    return {QJsonDocument(answer.value(u"chain").toObject()).toJson(QJsonDocument::Compact),
            answer.value(u"principal").toString()};
}

QUrl signInLink(const QByteArray& encodedDel) {
    return QUrl::fromEncoded("norvanenetwork://nodeapp?del=" + encodedDel, QUrl::StrictMode);
}

// `whoami` on the entity's node actor; the principal text, or the error's text
// prefixed with "error: ".
QCoro::Task<QString> whoami(std::shared_ptr<ic::Actor> actor) {
    try {
        std::vector<ic::candid::Value> none;
        const QString method = u"whoami"_qs;
        const ic::candid::Value caller = co_await actor->call(method, std::move(none));
        co_return caller.toPrincipal().toText();
    } catch (const std::exception& e) {
        co_return u"error: "_qs + QString::fromUtf8(e.what());
    }
}

} // namespace

class IdentityDevnetTest : public QObject {
    Q_OBJECT

private:
    DevnetProcess _devnet{{u"replica"_qs}};
    std::unique_ptr<DevnetEnv> _env;
    QTemporaryDir _folder;
    std::unique_ptr<EncryptedFileStore> _store;
    std::unique_ptr<AuthLocalDataSource> _local;
    std::unique_ptr<InternetIdentityService> _service;
    std::unique_ptr<AuthRepositoryImpl> _repository;
    std::unique_ptr<AppCubit> _cubit;
    LoadingOverlay _overlay;

    // The stored text, or "<absent>".
    QString stored(const QString& key) {
        return QCoro::waitFor(_local->readSecureData(key)).value_or(u"<absent>"_qs);
    }

    // Signs in with the device identity; its principal.
    QString signInWithDevice() {
        QCoro::waitFor(_cubit->internetIdentityLogin());
        const AppState& state = _cubit->state();
        if (state.appAction != AppAction::successLoginIID || !state.iid || !state.newIdentity) {
            return {};
        }
        return state.iid->principalId;
    }

private Q_SLOTS:
    void initTestCase() {
        norvane::test::useTemporaryHome(_folder);
        const QString failure = _devnet.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        _env = std::make_unique<DevnetEnv>(_devnet);
    }

    void cleanupTestCase() { QCoro::waitFor(ErrorLogger::readLogs()); }

    void init() {
        QCoro::waitFor(ErrorLogger::clearLogs());
        QFile::remove(_folder.path() + u"/store.bin");
        _store = std::make_unique<EncryptedFileStore>(
            _folder.path() + u"/store.bin",
            MasterKeyProvider(_folder.path() + u"/store.key", MasterKeyProvider::Backend::file));
        _local = std::make_unique<AuthLocalDataSource>(SecureStorage(*_store));
        _service = std::make_unique<InternetIdentityService>(_local.get());
        _repository = std::make_unique<AuthRepositoryImpl>(nullptr, _service.get(), _local.get());
        _cubit =
            std::make_unique<AppCubit>(_repository.get(), _local.get(), _service.get(), &_overlay);
    }

    void deviceIdentityKeepsItsPrincipalAcrossSignOut() {
        const QString principal = signInWithDevice();
        QVERIFY(!principal.isEmpty());
        const AppState first = _cubit->state();
        QCOMPARE(principal, first.newIdentity->principal().toText());
        QVERIFY(!first.iid->identity);
        // The node canister sees the call signed by the device key as that principal.
        QCOMPARE(QCoro::waitFor(whoami(first.iid->actor)), principal);

        const QString publicKey = first.newIdentity->publicKeyDerHex();
        QCOMPARE(publicKey.size(), 88);
        QVERIFY(publicKey.startsWith(u"302a300506032b6570032100"));
        QCOMPARE(publicKey, publicKey.toLower());
        QCOMPARE(stored(storeKeys::pubKeySaved), publicKey);
        QCOMPARE(stored(storeKeys::pubKey), publicKey);
        const QString seed = stored(storeKeys::privKeySaved);
        QCOMPARE(seed.size(), 64);
        QCOMPARE(stored(storeKeys::privKey), seed);
        QCOMPARE(stored(storeKeys::principalId), principal);

        QCoro::waitFor(_cubit->onLogout());
        QCOMPARE(stored(storeKeys::pubKey), u"<absent>"_qs);
        QCOMPARE(stored(storeKeys::principalId), u"<absent>"_qs);
        QVERIFY(!QCoro::waitFor(_service->loginDummyUser())); // nothing to restore

        QCOMPARE(signInWithDevice(), principal);

        // Session restore rebuilds the same identity from "pubKey"/"privKey".
        QCoro::waitFor(_local->writeValue(storeKeys::principalId, u"overwritten"_qs));
        const auto restored = QCoro::waitFor(_service->loginDummyUser());
        QVERIFY(restored);
        QCOMPARE(restored->principalId, principal);
        QCOMPARE(stored(storeKeys::principalId), principal);
        QCOMPARE(QCoro::waitFor(whoami(restored->actor)), principal);
        QVERIFY(test::loggedErrors().isEmpty());
    }

    void malformedStoredKeyFailsTheRestore() {
        QCoro::waitFor(_local->writeValue(storeKeys::pubKey, u"302a30"_qs));
        QCoro::waitFor(_local->writeValue(storeKeys::privKey, QString(64, u'1')));
        const auto attempt = [this]() -> QCoro::Task<QString> {
            try {
                co_await _service->loginDummyUser();
            } catch (const std::exception& e) {
                co_return QString::fromUtf8(e.what());
            }
            co_return QString();
        };
        const QString failure = QCoro::waitFor(attempt());
        QVERIFY(!failure.isEmpty());
        QVERIFY2(!failure.contains(QString(64, u'1')), qPrintable(failure));
        // The session controller logs it and stays signed out.
        QCoro::waitFor(_cubit->onStart());
        QVERIFY(!_cubit->state().isLoggedIn);
        const QStringList errors = test::loggedErrors();
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors[0].startsWith(u"Failed to Validate Auth session "));
    }

    void deepLinkSignInActsForTheDelegatingPrincipal_data() {
        QTest::addColumn<int>("encodings");
        QTest::newRow("percent-encoded once") << 1;
        QTest::newRow("percent-encoded twice") << 2;
    }

    void deepLinkSignInActsForTheDelegatingPrincipal() {
        QFETCH(int, encodings);
        const QString devicePrincipal = signInWithDevice();
        QVERIFY(!devicePrincipal.isEmpty());
        const auto keyPair = _cubit->state().newIdentity;
        const OracleChain chain = delegationChain(keyPair->publicKeyDerHex(),
                                                  QDateTime::currentMSecsSinceEpoch() + 3600'000);
        QVERIFY(!chain.json.isEmpty());
        QByteArray del = chain.json;
        for (int i = 0; i < encodings; ++i) {
            del = del.toPercentEncoding();
        }

        QCoro::waitFor(_cubit->internetIdentityManualLogin(signInLink(del)));
        const AppState& state = _cubit->state();
        QCOMPARE(state.appAction, AppAction::successLoginIID);
        QVERIFY(state.iid);
        QCOMPARE(state.iid->principalId, chain.principal);
        QVERIFY(state.iid->principalId != devicePrincipal);
        QVERIFY(state.iid->identity);
        QCOMPARE(state.iid->identity->principal().toText(), chain.principal);
        QVERIFY(!state.newIdentity);
        QVERIFY(!_overlay.isVisible());
        QCOMPARE(QCoro::waitFor(whoami(state.iid->actor)), chain.principal);

        QCOMPARE(stored(storeKeys::principalId), chain.principal);
        QCOMPARE(stored(storeKeys::pubKey), keyPair->publicKeyDerHex());
        QCOMPARE(stored(storeKeys::privKey), keyPair->seedHex());
        // As received: the link's own query decoding undone, nothing more.
        QCOMPARE(stored(storeKeys::delegation),
                 QString::fromUtf8(encodings == 1 ? chain.json : chain.json.toPercentEncoding()));
        QVERIFY(test::loggedErrors().isEmpty());
    }

    void rejectedDelegationLeavesTheSession_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expectedInMessage");
        QTest::newRow("expired") << u"expired"_qs << u"Invalid delegation expiry"_qs;
        QTest::newRow("naming another key") << u"another key"_qs << u"Failed to authenticate"_qs;
        QTest::newRow("delegations not an array")
            << u"not an array"_qs << u"Invalid delegations type."_qs;
        QTest::newRow("no del parameter") << u"absent"_qs << QString();
    }

    void rejectedDelegationLeavesTheSession() {
        QFETCH(QString, kind);
        QFETCH(QString, expectedInMessage);
        QVERIFY(!signInWithDevice().isEmpty());
        const AppState before = _cubit->state();
        const QString keyHex = before.newIdentity->publicKeyDerHex();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();

        QUrl link(u"norvanenetwork://nodeapp?other=1"_qs);
        if (kind == u"expired") {
            link = signInLink(delegationChain(keyHex, now - 60'000).json.toPercentEncoding());
        } else if (kind == u"another key") {
            const auto other = ic::Ed25519Identity::generate();
            link = signInLink(
                delegationChain(other.publicKeyDerHex(), now + 3600'000).json.toPercentEncoding());
        } else if (kind == u"not an array") {
            QJsonObject chain =
                QJsonDocument::fromJson(delegationChain(keyHex, now + 3600'000).json).object();
            chain[u"delegations"_qs] =
                QJsonObject{{u"0"_qs, chain[u"delegations"_qs].toArray()[0]}};
            link =
                signInLink(QJsonDocument(chain).toJson(QJsonDocument::Compact).toPercentEncoding());
        }
        QVERIFY(link.isValid());

        QCoro::waitFor(_cubit->internetIdentityManualLogin(link));
        QVERIFY(_cubit->state() == before);
        QCOMPARE(stored(storeKeys::principalId), before.iid->principalId);
        if (kind == u"absent") {
            QCOMPARE(stored(storeKeys::delegation), u"null"_qs);
        }
        QVERIFY(!_overlay.isVisible());
        const QStringList errors = test::loggedErrors();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith(u"Fetch Agent Error: "), qPrintable(errors[0]));
        QVERIFY2(errors[0].contains(expectedInMessage), qPrintable(errors[0]));
        QVERIFY2(!errors[0].contains(before.newIdentity->seedHex()), qPrintable(errors[0]));
    }

    void deepLinkWithoutADeviceSignInChangesNothing() {
        const OracleChain chain = delegationChain(ic::Ed25519Identity::generate().publicKeyDerHex(),
                                                  QDateTime::currentMSecsSinceEpoch() + 3600'000);
        QVERIFY(!chain.json.isEmpty());
        const AppState before = _cubit->state();
        QCoro::waitFor(
            _cubit->internetIdentityManualLogin(signInLink(chain.json.toPercentEncoding())));
        QVERIFY(_cubit->state() == before);
        QCOMPARE(stored(storeKeys::delegation), u"<absent>"_qs);
        QVERIFY(test::loggedErrors().isEmpty());
    }
};

QTEST_GUILESS_MAIN(IdentityDevnetTest)
#include "identity_devnet_test.moc"
