#pragma once

#include "core/async/task.h"
#include "norvane_app_export.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace norvane {

class AppEnv;
class EncryptedFileStore;

// What goes into a diagnostics bundle, and what must not.
struct BundleSources {
    QStringList report;   // the doctor's lines
    QString errorLogFile; // the local error log
    QString ledgerFile;   // the activity ledger (read only)
    const AppEnv* env = nullptr;
    // The client's store, whose secret values are blanked out by value; may be null.
    EncryptedFileStore* store = nullptr;
};

// Writes `zipPath`, readable by its owner only: report.txt, version.txt (version, OS and
// the signed-in principal), error-log.json, activity.csv (the last 500 ledger rows) and
// console.txt (this process's last console lines). Every file passes the redaction: the
// secret settings, the store's keys, delegation and X tokens, the database credentials
// and the process's known secrets by value in each form they are written in,
// secret-looking fields by pattern. An existing file is replaced only when `overwrite` is
// set. The failure, or an empty text.
NORVANE_APP_EXPORT QCoro::Task<QString>
writeDiagnosticsBundle(QString zipPath, BundleSources sources, bool overwrite);

// The file names and contents a bundle holds, before zipping (for callers that check).
NORVANE_APP_EXPORT QCoro::Task<QList<std::pair<QString, QByteArray>>>
diagnosticsBundleFiles(BundleSources sources);

} // namespace norvane
