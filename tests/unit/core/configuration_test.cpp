// The configuration record and the secret settings.
#include "core/env/endpoint_overrides.h"
#include "core/env/env.h"
#include "core/env/secret_settings.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace norvane;

class ConfigurationTest : public QObject {
    Q_OBJECT

private:
    static QHash<QString, QString> deployment() {
        QHash<QString, QString> values;
        QFile file(qEnvironmentVariable("NORVANE_DEPLOYMENT_FILE"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            return values;
        }
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            const auto equals = line.indexOf(u'=');
            if (!line.startsWith(u'#') && equals > 0) {
                values.insert(line.left(equals), line.mid(equals + 1));
            }
        }
        return values;
    }

    static void writeSettings(const QString& path, QFileDevice::Permissions permissions) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# comment\nNORVANE_FUNDING_PK = from-file\nNORVANE_POSTGRES_USER=fileuser\n");
        file.close();
        QVERIFY(file.setPermissions(permissions));
    }

    // The override of the named setting, as text; nothing when not taken.
    static std::optional<QString> overrideOf(const EndpointOverrides& overrides,
                                             const QString& name) {
        const QHash<QString, std::optional<QString>> values{
            {u"NORVANE_GATEWAY_URL"_qs, overrides.gatewayUrl},
            {u"NORVANE_IC_API_HOST"_qs, overrides.icApiHost},
            {u"NORVANE_NODE_CANISTER_URL"_qs, overrides.nodeCanisterUrl},
            {u"NORVANE_SPEED_TEST_SERVERS_URL"_qs, overrides.speedTestServersUrl},
            {u"NORVANE_CHAIN_RPC_URL"_qs, overrides.chainRpcUrl},
            {u"NORVANE_TWITTER_API_BASE_URL"_qs, overrides.twitterApiBaseUrl},
            {u"NORVANE_POSTGRES_HOST"_qs, overrides.postgresHost},
            {u"NORVANE_POSTGRES_PORT"_qs,
             overrides.postgresPort ? std::optional(QString::number(*overrides.postgresPort))
                                    : std::nullopt},
        };
        return values.value(name);
    }

private Q_SLOTS:
    void recordHoldsTheDeploymentValues() {
        const auto values = deployment();
        QVERIFY(!values.isEmpty());
        QCOMPARE(&appEnv(), &AppEnv::instance());
        const AppEnv& env = appEnv();
        QCOMPARE(env.norvaneWalletFactory(), values[u"norvaneWalletFactory"_qs]);
        QCOMPARE(env.norvanePoint(), values[u"norvanePoint"_qs]);
        QCOMPARE(env.norvaneDataIntegrityRegistry(), values[u"norvaneDataIntegrityRegistry"_qs]);
        QCOMPARE(env.postgresHost(), values[u"postgresHost"_qs]);
        QCOMPARE(env.postgresDb(), values[u"postgresDb"_qs]);
        QCOMPARE(env.postgresPort(), values[u"postgresPort"_qs].toInt());
        QCOMPARE(env.chainId(), values[u"chainId"_qs].toInt());
        QCOMPARE(env.nodeCanisterId(), values[u"nodeCanisterId"_qs]);
        QCOMPARE(env.callbackAddress(),
                 values[u"deepLinkScheme"_qs] + u"://" + values[u"deepLinkHost"_qs]);
        QVERIFY(!env.callbackAddress().endsWith(u'/'));
        if (values[u"icRootKey"_qs].isEmpty()) {
            QCOMPARE(env.icRootKey(), QString::fromLatin1(icMainnetRootKey));
        }
    }

    void environmentWinsOverSettingsFile() {
        QTemporaryDir folder;
        const QString path = folder.path() + u"/secrets.env";
        writeSettings(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        qputenv("NORVANE_SETTINGS_FILE", path.toUtf8());
        qputenv("NORVANE_POSTGRES_USER", "envuser");
        const auto settings = SecretSettings::load();
        QCOMPARE(settings.refusal(), QString());
        QCOMPARE(settings.value(u"NORVANE_FUNDING_PK"_qs), std::optional<QString>(u"from-file"_qs));
        QCOMPARE(settings.value(u"NORVANE_POSTGRES_USER"_qs),
                 std::optional<QString>(u"envuser"_qs));
        QCOMPARE(settings.value(u"NORVANE_POSTGRES_PASSWORD"_qs), std::nullopt);
        qunsetenv("NORVANE_POSTGRES_USER");
    }

    void settingsFileReadableByOthersIsRefused() {
        QTemporaryDir folder;
        const QString path = folder.path() + u"/secrets.env";
        writeSettings(path,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        qputenv("NORVANE_SETTINGS_FILE", path.toUtf8());
        const auto settings = SecretSettings::load();
        QVERIFY(settings.refusal().contains(u"chmod 600"));
        QCOMPARE(settings.value(u"NORVANE_FUNDING_PK"_qs), std::nullopt);
    }

    void endpointSettingsMoveTheAddresses_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("taken");
        const auto row = [](const char* label, const char* name, const char* value, bool taken) {
            QTest::newRow(label) << QString::fromLatin1(name) << QString::fromUtf8(value) << taken;
        };
        row("gateway", "NORVANE_GATEWAY_URL", "ws://127.0.0.1:40001/ic-gateway", true);
        row("gateway over http", "NORVANE_GATEWAY_URL", "http://127.0.0.1:40001/", false);
        row("IC API host", "NORVANE_IC_API_HOST", "127.0.0.1:40002", true);
        row("IC API host as URL", "NORVANE_IC_API_HOST", "http://127.0.0.1:40002", false);
        row("IC API host with path", "NORVANE_IC_API_HOST", "127.0.0.1:40002/api", false);
        row("node canister", "NORVANE_NODE_CANISTER_URL", "http://127.0.0.1:40003", true);
        row("speed test", "NORVANE_SPEED_TEST_SERVERS_URL", "http://127.0.0.1:4/api?limit=10",
            true);
        row("chain as file", "NORVANE_CHAIN_RPC_URL", "file:///etc/passwd", false);
        row("X with user", "NORVANE_TWITTER_API_BASE_URL", "http://me:pw@127.0.0.1:5", false);
        row("X without host", "NORVANE_TWITTER_API_BASE_URL", "http:///path", false);
        row("postgres host", "NORVANE_POSTGRES_HOST", "127.0.0.1", true);
        row("postgres host with space", "NORVANE_POSTGRES_HOST", "a host", false);
        row("postgres port", "NORVANE_POSTGRES_PORT", "40004", true);
        row("postgres port zero", "NORVANE_POSTGRES_PORT", "0", false);
        row("postgres port too large", "NORVANE_POSTGRES_PORT", "70000", false);
        row("postgres port not a number", "NORVANE_POSTGRES_PORT", "12x", false);
    }

    void endpointSettingsMoveTheAddresses() {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(bool, taken);
        qputenv("NORVANE_SETTINGS_FILE", "/nonexistent/secrets.env");
        qputenv(name.toUtf8().constData(), value.toUtf8());
        const auto unset = qScopeGuard([&name] { qunsetenv(name.toUtf8().constData()); });
        QStringList notices;
        const auto overrides = EndpointOverrides::read(SecretSettings::load(), true, notices);
        if (taken) {
            QCOMPARE(overrideOf(overrides, name), std::optional(value));
            QCOMPARE(notices, QStringList());
        } else {
            QCOMPARE(overrideOf(overrides, name), std::nullopt);
            QCOMPARE(notices.size(), 1);
            QVERIFY2(notices.constFirst().startsWith(name), qPrintable(notices.constFirst()));
        }
        // Every other address keeps the built-in one.
        for (const QString& other : EndpointOverrides::settingNames()) {
            if (other != name) {
                QCOMPARE(overrideOf(overrides, other), std::nullopt);
            }
        }
    }

    // A build for a real deployment takes none, from the file or the environment, and says
    // so in one line.
    void realDeploymentBuildsIgnoreEndpointSettings() {
        QTemporaryDir folder;
        const QString path = folder.path() + u"/secrets.env";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("NORVANE_GATEWAY_URL=ws://127.0.0.1:1/ic-gateway\n");
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        qputenv("NORVANE_SETTINGS_FILE", path.toUtf8());
        qputenv("NORVANE_POSTGRES_PORT", "40004");
        const auto unset = qScopeGuard([] { qunsetenv("NORVANE_POSTGRES_PORT"); });
        const SecretSettings settings = SecretSettings::load();

        QStringList notices;
        const auto ignored = EndpointOverrides::read(settings, false, notices);
        for (const QString& name : EndpointOverrides::settingNames()) {
            QCOMPARE(overrideOf(ignored, name), std::nullopt);
        }
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.constFirst().contains(u"NORVANE_GATEWAY_URL, NORVANE_POSTGRES_PORT"));

        notices.clear();
        const auto taken = EndpointOverrides::read(settings, true, notices);
        QCOMPARE(taken.gatewayUrl, std::optional(u"ws://127.0.0.1:1/ic-gateway"_qs));
        QCOMPARE(taken.postgresPort, std::optional(40004));
        QCOMPARE(notices, QStringList());
    }
};

QTEST_GUILESS_MAIN(ConfigurationTest)
#include "configuration_test.moc"
