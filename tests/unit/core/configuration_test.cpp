// The configuration record and the secret settings.
#include "core/env/env.h"
#include "core/env/secret_settings.h"

#include <QFile>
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
};

QTEST_GUILESS_MAIN(ConfigurationTest)
#include "configuration_test.moc"
