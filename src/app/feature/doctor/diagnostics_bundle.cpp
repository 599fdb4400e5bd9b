/*
 * Collects the report, version, error log, ledger and console lines, and packs them into one zip.
 * The redactor is built first, from the process's known secrets, the settings and the client's
 * store, and each text passes through it before it becomes a file. Problems on the way to the
 * store or the ledger do not stop the bundle: they become notes at the end of the report. The
 * archive is built in memory and reaches the disk only once it is complete.
 */
#include "feature/doctor/diagnostics_bundle.h"

#include "core/env/env.h"
#include "core/error/norvane_error.h"
#include "core/logger/console_history.h"
#include "core/logger/error_logger.h"
#include "core/logger/secret_redactor.h"
#include "core/storage/encrypted_file_store.h"
#include "feature/app/data/store_keys.h"
#include "feature/doctor/zip_writer.h"
#include "feature/ledger/activity_ledger.h"
#include "feature/ledger/ledger_csv.h"
#include "platform/file_replacement.h"
#include "platform/package_info.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace norvane {

namespace {

constexpr int ledgerRows = 500;
constexpr qint64 errorLogLimit = 4 * 1024 * 1024;

// Store entries that are public: everything else in the store counts as secret.
bool isPublicStoreKey(const QString& key) {
    // A key added to the store is blanked out until it is listed here, so forgetting to list one
    // hides too much rather than too little.
    return key == storeKeys::principalId || key == storeKeys::pubKey ||
           key == storeKeys::pubKeySaved;
}

// Walks nested arrays and objects down to their strings. Numbers, booleans and the names of object
// fields are not added.
void addJsonLeaves(SecretRedactor& redactor, const QJsonValue& value) {
    if (value.isString()) {
        redactor.add(value.toString());
    } else if (value.isArray()) {
        for (const QJsonValue& item : value.toArray()) {
            addJsonLeaves(redactor, item);
        }
    } else if (value.isObject()) {
        for (const QJsonValue& item : value.toObject()) {
            addJsonLeaves(redactor, item);
        }
    }
}

void addSecret(SecretRedactor& redactor, const QString& value) {
    redactor.add(value);
    // Keys are written with and without their "0x".
    if (value.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        // A key stored as "0x12ab" may also turn up in a text as "12ab", so both forms are added.
        redactor.add(value.sliced(2));
    } else if (value.size() >= 16) {
        redactor.add(QStringLiteral("0x") % value);
    }
}

// The secrets to blank out; `principal` gets the signed-in principal (public), if any.
QCoro::Task<SecretRedactor> redactorFor(const BundleSources& sources, QStringList& notes,
                                        QString& principal) {
    // A redactor of its own, seeded with the process's secrets: what is added below stays out of
    // the shared instance.
    SecretRedactor redactor;
    for (const QString& known : SecretRedactor::instance().secrets()) {
        redactor.add(known);
    }
    if (sources.env) {
        const AppEnv& env = *sources.env;
        for (const QString& secret :
             {env.twitterConsumerKey(), env.twitterConsumerSecret(), env.fundingPk(),
              env.postgresUser(), env.postgresPassword()}) {
            addSecret(redactor, secret);
        }
    }
    if (sources.store) {
        try {
            const auto values = co_await sources.store->readAll();
            // Stays empty when there is no store or the entry is missing; the version text allows
            // for that.
            principal = values.value(storeKeys::principalId);
            for (auto it = values.cbegin(); it != values.cend(); ++it) {
                if (isPublicStoreKey(it.key())) {
                    continue;
                }
                addSecret(redactor, it.value());
                // Tokens and delegations are kept as JSON: each part is secret alone too.
                addJsonLeaves(redactor, QJsonDocument::fromJson(it.value().toUtf8()).object());
                // A parsed text is an object or an array, never both, and the other accessor
                // returns an empty value. So at most one of the two calls adds something, and a
                // value that is not JSON adds nothing here.
                addJsonLeaves(redactor, QJsonDocument::fromJson(it.value().toUtf8()).array());
            }
        } catch (const std::exception& e) {
            notes.append(QStringLiteral("The client's store could not be read (") % errorText(e) %
                         QStringLiteral("); its values were redacted by pattern only."));
        }
    }
    co_return redactor;
}

QString versionText(const QString& principal) {
    return QStringLiteral("norvanenetwork ") % platform::PackageInfo::productVersion() %
           QStringLiteral("\nOS: ") % QSysInfo::prettyProductName() % QStringLiteral(" (") %
           QSysInfo::kernelType() % u' ' % QSysInfo::kernelVersion() % QStringLiteral(", ") %
           QSysInfo::currentCpuArchitecture() % QStringLiteral(")\nQt: ") %
           QString::fromLatin1(qVersion()) % QStringLiteral("\nPrincipal: ") %
           (principal.isEmpty() ? QStringLiteral("none (not signed in)") : principal) % u'\n';
}

// The header is returned on every path, so the bundle has a well-formed activity.csv even without
// rows. `notes` is a reference, so the caller has to keep it alive until the task ends.
QCoro::Task<QString> ledgerCsv(QString path, QStringList& notes) {
    QString csv = ledgerCsvHeader();
    if (!QFileInfo::exists(path)) {
        notes.append(QStringLiteral("There is no activity ledger yet."));
        co_return csv;
    }
    ActivityLedger ledger(path, ActivityLedger::Access::readOnly);
    const LedgerDatabase::Opening opening = co_await ledger.opened();
    if (!opening.error.isEmpty()) {
        notes.append(QStringLiteral("The activity ledger could not be read: ") % opening.error);
        co_return csv;
    }
    const QList<LedgerEntry> rows = co_await ledger.recent(ledgerRows);
    for (const LedgerEntry& entry : rows) {
        csv += ledgerCsvLine(entry);
    }
    co_return csv;
}

} // namespace

// `sources` is taken by value, so the coroutine keeps its own copy while suspended. The settings
// and the store inside it are plain pointers and must outlive the task.
QCoro::Task<QList<std::pair<QString, QByteArray>>> diagnosticsBundleFiles(BundleSources sources) {
    QStringList notes;
    QString principal;
    const SecretRedactor redactor = co_await redactorFor(sources, notes, principal);
    const QString csv = co_await ledgerCsv(sources.ledgerFile, notes);
    // The error log's file and its journal: the newest records that fit.
    const QJsonArray errorRecords = co_await ErrorLogger::readLogsAt(sources.errorLogFile);
    const QByteArray errorLog = ErrorLogger::encode(
        ErrorLogger::newest(errorRecords, ErrorLogger::maxRecords, errorLogLimit));

    // Joined only now, because both the redactor and the ledger steps may have added notes.
    QString report = sources.report.join(u'\n') % u'\n';
    if (!notes.isEmpty()) {
        report += u'\n' % notes.join(u'\n') % u'\n';
    }
    const auto clean = [&redactor](const QString& text) {
        // Known values go first, then the patterns look at what is left. New entries in the list
        // below need this call as well.
        return SecretRedactor::redactPatterns(redactor.redact(text)).toUtf8();
    };
    co_return QList<std::pair<QString, QByteArray>>{
        {QStringLiteral("report.txt"), clean(report)},
        {QStringLiteral("version.txt"), clean(versionText(principal))},
        {QStringLiteral("error-log.json"), clean(QString::fromUtf8(errorLog))},
        {QStringLiteral("activity.csv"), clean(csv)},
        {QStringLiteral("console.txt"), clean(ConsoleHistory::lines().join(u'\n') % u'\n')},
    };
}

QCoro::Task<QString> writeDiagnosticsBundle(QString zipPath, BundleSources sources,
                                            bool overwrite) {
    // Tested before anything is gathered, so a refusal comes at once.
    if (!overwrite && QFileInfo::exists(zipPath)) {
        co_return zipPath % QStringLiteral(" already exists");
    }
    const auto files = co_await diagnosticsBundleFiles(std::move(sources));
    ZipWriter zip;
    for (const auto& [name, content] : files) {
        // Nothing has been written at this point, so giving up leaves no partial file behind.
        if (!zip.add(name, content)) {
            co_return QStringLiteral("The bundle cannot hold ") % name;
        }
    }
    const QByteArray archive = zip.finish();
    // The write runs on a pool thread with its own copies of the path and the archive, so the
    // calling thread's event loop keeps running meanwhile.
    auto writing = QtConcurrent::run([zipPath, archive]() -> QString {
        // For its owner alone from the start: it holds the user's activity.
        const QString failure = platform::replaceFile(
            zipPath, archive, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return failure.isEmpty()
                   ? QString()
                   : QStringLiteral("Cannot write ") % zipPath % QStringLiteral(": ") % failure;
    });
    co_return co_await writing;
}

} // namespace norvane
