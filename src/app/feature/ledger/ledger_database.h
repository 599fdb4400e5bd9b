#pragma once

#include "feature/ledger/ledger_entry.h"

#include <QList>
#include <QString>
#include <optional>

class QSqlError;

namespace norvane {

// The activity ledger's SQLite file, used from one thread only (the one that opens
// it). Every value is bound as a parameter: kinds, addresses and reasons come from
// the network. Writes are committed one statement at a time in WAL mode with full
// synchronisation, so a row once written survives a crash of the process.
class LedgerDatabase {
public:
    struct Opening {
        // Empty when the ledger is usable.
        QString error;
        // For the user, when the file could not be read and was set aside.
        QString notice;
    };

    explicit LedgerDatabase(QString path);
    ~LedgerDatabase();
    LedgerDatabase(const LedgerDatabase&) = delete;
    LedgerDatabase& operator=(const LedgerDatabase&) = delete;

    // Opens (creating the folder and file), migrates, ends the rows of tasks a stopped
    // client left on their way, and removes old rows. A file another process holds
    // locked is waited for (busyAttempts tries, busyPause apart, each within SQLite's own
    // busy wait). Only a file SQLite finds damaged or no database, that fails its check,
    // or that a newer client wrote is renamed aside with its journal and a new one is
    // started; any other failure leaves it as it is.
    Opening open(const QDateTime& now);
    // Opens for reading only, changing nothing (for another process while the client
    // runs); fails when there is no ledger or it is of a newer schema.
    Opening openForReading();
    bool isOpen() const;
    void close();

    // The failure, or an empty text.
    QString insert(const LedgerEntry& entry);
    QString update(const QString& key, const LedgerChanges& changes);
    // Removes rows received more than the retention before `now`; the number removed,
    // or -1 on failure.
    int prune(const QDateTime& now);

    // Newest first; with `beforeId`, only rows older than that one (paging).
    QList<LedgerEntry> recent(int limit, std::optional<TaskOutcome> outcome = std::nullopt,
                              std::optional<qint64> beforeId = std::nullopt) const;
    std::optional<LedgerEntry> lastTask() const;
    // Local days from `first` on, oldest first; days without tasks are left out.
    QList<DayCounts> dailyCounts(const QDate& first) const;
    // Writes the rows (newest first) as CSV to `file` through a temporary file, so a
    // failed export leaves no half file; the failure, or an empty text.
    QString exportCsv(const QString& file, std::optional<TaskOutcome> outcome) const;
    // How many reasons each day keeps in `DayCounts::topReasons`.
    static constexpr int topReasonCount = 3;

    const QString& path() const { return _path; }

    static constexpr int retentionDays = 90;
    // Texts from outside are cut to this length before they are stored.
    static constexpr int maxTextLength = 4096;
    // Why a task's row was still on its way when the ledger was opened.
    static QString interruptedReason();
    static constexpr int busyAttempts = 8;
    static constexpr int busyPauseMs = 1000;

private:
    // Why an open failed, and what that says about the file.
    struct OpenFailure {
        enum class Kind { none, busy, unusable, other };
        Kind kind = Kind::none;
        QString text;
    };
    OpenFailure openOnce(const QDateTime& now);
    void addTopReasons(const QDate& first, QList<DayCounts>& days) const;
    OpenFailure tryOpen();
    QString moveAside(const QDateTime& now);
    QString endInterruptedTasks(const QDateTime& now, QSqlError* error);

    QString _path;
    QString _connection;
};

} // namespace norvane
