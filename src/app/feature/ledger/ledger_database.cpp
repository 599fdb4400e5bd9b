/*
 * Keeps tasks as rows of an SQLite file, reached through one named Qt connection that the methods
 * look up again by name. open() repeats openOnce() while the file is locked, replaces a file found
 * unusable, and prunes old rows last; openOnce() checks and migrates the file and then ends the
 * rows left on their way. Once it is open, insert() adds a row and update() changes it by its key.
 * recent() reads pages from the newest row down, and both lastTask() and exportCsv() are built on
 * it.
 */
#include "feature/ledger/ledger_database.h"

#include "feature/ledger/ledger_csv.h"
#include "feature/ledger/ledger_schema.h"
#include "platform/file_replacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringBuilder>
#include <QStringList>
#include <QThread>
#include <QUuid>
#include <QVariant>

namespace norvane {

namespace {

// The order is a contract with readEntry(), which reads these columns by position, 0 for id to 13
// for scrape_ms.
const QString columns = QStringLiteral(
    "id, task_key, kind, address, received_at, finished_at, outcome, reason, result_bytes,"
    " file_id, reward, record_tx, mint_tx, scrape_ms");

// Times are stored as whole milliseconds since the epoch, so prune() and dailyCounts() can compare
// them as plain numbers in any time zone.
QVariant millis(const QDateTime& time) {
    return QVariant(time.toMSecsSinceEpoch());
}

// An absent number is bound as a typed null and stored as NULL, which readNumber() turns back into
// an absent value instead of 0.
QVariant optionalNumber(const std::optional<qint64>& value) {
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<qint64>());
}

// Never a null text, which would be stored as NULL.
QString bounded(const QString& text) {
    return text.isNull() ? QStringLiteral("") : text.left(LedgerDatabase::maxTextLength);
}

std::optional<qint64> readNumber(const QVariant& value) {
    // The null test has to come first: toLongLong() would turn NULL into 0, and an unknown size or
    // duration would read as zero.
    return value.isNull() ? std::nullopt : std::optional<qint64>(value.toLongLong());
}

// The query must already stand on a row selected with the column list above.
LedgerEntry readEntry(const QSqlQuery& query) {
    LedgerEntry entry;
    entry.id = query.value(0).toLongLong();
    entry.key = query.value(1).toString();
    entry.kind = query.value(2).toString();
    entry.address = query.value(3).toString();
    entry.receivedAt = QDateTime::fromMSecsSinceEpoch(query.value(4).toLongLong(), Qt::UTC);
    if (const auto finished = readNumber(query.value(5))) {
        entry.finishedAt = QDateTime::fromMSecsSinceEpoch(*finished, Qt::UTC);
    }
    // A name this client does not know (written by a newer one) reads as on its way.
    entry.outcome = outcomeFromName(query.value(6).toString()).value_or(TaskOutcome::received);
    entry.reason = query.value(7).toString();
    entry.resultBytes = readNumber(query.value(8));
    entry.fileId = query.value(9).toString();
    // A NULL reward stays absent, which differs from a reward of 0: dailyCounts() counts each row
    // with a reward that is not NULL as rewarded.
    if (!query.value(10).isNull()) {
        entry.reward = query.value(10).toDouble();
    }
    entry.recordTx = query.value(11).toString();
    entry.mintTx = query.value(12).toString();
    entry.scrapeMs = readNumber(query.value(13));
    return entry;
}

QString queryFailure(const QString& what, const QSqlQuery& query) {
    return what % QStringLiteral(": ") % query.lastError().text();
}

// Runs a single-row PRAGMA and gives its first value as text; empty on failure, with
// the failure in `error` when given.
QString pragmaValue(QSqlDatabase& database, const QString& statement, QSqlError* error = nullptr) {
    QSqlQuery query(database);
    // A statement that runs but gives no row counts as a failure too. The error may then carry no
    // text, which is why describe() has words of its own to fall back on.
    if (!query.exec(statement) || !query.next()) {
        if (error) {
            *error = query.lastError();
        }
        return {};
    }
    return query.value(0).toString();
}

// SQLite's primary result code of a failure (Qt gives the code it saw as text).
int sqliteCode(const QSqlError& error) {
    bool ok = false;
    // Extended codes keep the primary code in their low byte: 261 & 0xff gives 5, which is busy. A
    // code that is not a number gives -1 and matches none of the constants below.
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code & 0xff : -1;
}

constexpr int sqliteBusy = 5;
constexpr int sqliteLocked = 6;
constexpr int sqliteCorrupt = 11;
constexpr int sqliteNotADatabase = 26;

bool isBusy(const QSqlError& error) {
    const int code = sqliteCode(error);
    return code == sqliteBusy || code == sqliteLocked;
}

// The error's own words, never empty.
QString describe(const QSqlError& error) {
    const QString text = error.text().trimmed();
    if (!text.isEmpty()) {
        return text;
    }
    return error.nativeErrorCode().isEmpty()
               ? QStringLiteral("no reason given")
               : QStringLiteral("SQLite error ") % error.nativeErrorCode();
}

} // namespace

// Qt keeps connections in one registry for the whole process, by name. The random part keeps two
// objects apart even when they use the same path. Nothing is opened here.
LedgerDatabase::LedgerDatabase(QString path)
    : _path(std::move(path))
    , _connection(QStringLiteral("ledger-") % QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

LedgerDatabase::~LedgerDatabase() {
    close();
}

// The text is stored in the reason column and dailyCounts() groups by it, so a new wording would
// be counted as a separate reason beside the rows already written.
QString LedgerDatabase::interruptedReason() {
    return QStringLiteral("the client stopped before the task ended");
}

bool LedgerDatabase::isOpen() const {
    // The false keeps the lookup from opening a closed connection as a side effect. An unknown
    // name gives an invalid database, which reports that it is not open.
    return QSqlDatabase::database(_connection, false).isOpen();
}

void LedgerDatabase::close() {
    // Makes a repeated close harmless: it is called before each attempt to open, after failures
    // and by the destructor.
    if (!QSqlDatabase::contains(_connection)) {
        return;
    }
    {
        // The handle lives in a block of its own because Qt wants no QSqlDatabase object left on a
        // connection when it is removed.
        QSqlDatabase database = QSqlDatabase::database(_connection, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(_connection);
}

// The schema version is read before any statement that writes, so a ledger of a newer schema is
// turned down untouched. Each failure gets a kind, and open() decides by it whether to wait,
// replace the file or give up. After a failure the connection stays registered until the next
// close().
LedgerDatabase::OpenFailure LedgerDatabase::tryOpen() {
    using Kind = OpenFailure::Kind;
    close();
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connection);
    database.setDatabaseName(_path);
    // SQLite reads little or nothing of the file at this point, so damage shows only at the first
    // statement. A failure here therefore never marks the file as unusable.
    if (!database.open()) {
        return {isBusy(database.lastError()) ? Kind::busy : Kind::other,
                QStringLiteral("Cannot open ") % _path % QStringLiteral(": ") %
                    describe(database.lastError())};
    }
    // What a failed statement says of the file: another process holds it (wait), SQLite
    // finds it damaged or no database (set aside), or something else (leave it).
    const auto failed = [this](const QString& what, const QSqlError& error) {
        const int code = sqliteCode(error);
        const Kind kind = isBusy(error)                                         ? Kind::busy
                          : code == sqliteCorrupt || code == sqliteNotADatabase ? Kind::unusable
                                                                                : Kind::other;
        return OpenFailure{kind, what % u' ' % _path % QStringLiteral(": ") % describe(error)};
    };
    // A file that is no database fails here already. A newer client's ledger is left
    // exactly as it is.
    QSqlError error;
    const QString version = pragmaValue(database, QStringLiteral("PRAGMA user_version"), &error);
    // A new file answers 0, not an empty text, so empty means that the read failed.
    if (version.isEmpty()) {
        return failed(QStringLiteral("Cannot read"), error);
    }
    if (version.toInt() > ledgerSchemaVersion()) {
        // The text starts in lower case because open() puts it in brackets inside its notice.
        return {Kind::unusable,
                QStringLiteral("it was written by a newer client (schema version ") % version %
                    u')'};
    }
    // SQLite answers with the mode now in force and need not report an error when it cannot
    // switch, so the answer itself is compared below.
    const QString journal =
        pragmaValue(database, QStringLiteral("PRAGMA journal_mode = WAL"), &error);
    if (journal.isEmpty()) {
        return failed(QStringLiteral("Cannot set the journal of"), error);
    }
    if (journal != u"wal") {
        return {Kind::other, QStringLiteral("Cannot use a write-ahead journal for ") % _path};
    }
    // Unlike the journal mode, which the file remembers, this setting belongs to the connection
    // and has to be made at each opening. FULL syncs the journal at every commit.
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("PRAGMA synchronous = FULL"))) {
        return failed(QStringLiteral("Cannot set synchronous writes for"), query.lastError());
    }
    // A sound file gives the single row ok; otherwise the rows describe problems. Reading the
    // first row is enough for the verdict, and it becomes the text of the failure.
    const QString check = pragmaValue(database, QStringLiteral("PRAGMA quick_check"), &error);
    if (check.isEmpty()) {
        return failed(QStringLiteral("Cannot check"), error);
    }
    if (check != u"ok") {
        return {Kind::unusable, QStringLiteral("The ledger failed its check: ") % check};
    }
    // The steps after this write: a writer elsewhere is found here, before any of them.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        return failed(QStringLiteral("Cannot write to"), query.lastError());
    }
    // Only the write lock was being tested. The rollback gives it back, so the migration does not
    // start inside an open transaction.
    query.exec(QStringLiteral("ROLLBACK"));
    // The migration reports only a text, with no SQLite code, so a lock met inside it would count
    // as other and not be waited for. That is why the lock is tried first.
    const QString migration = migrateLedger(database);
    return {migration.isEmpty() ? Kind::none : Kind::other, migration};
}

// Renames the database within its own folder: activity.db becomes activity-unreadable- followed by
// the UTC time and .db. The connection is closed first, since an open file cannot be renamed on
// every platform.
QString LedgerDatabase::moveAside(const QDateTime& now) {
    close();
    const QFileInfo file(_path);
    const QString stem = file.absolutePath() % u'/' % file.completeBaseName() %
                         QStringLiteral("-unreadable-") %
                         now.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stem % u'.' % file.suffix();
    // A second file set aside within the same second gets -2, the next one -3, so an earlier copy
    // is not replaced.
    for (int n = 2; QFile::exists(aside); ++n) {
        aside = stem % u'-' % QString::number(n) % u'.' % file.suffix();
    }
    // The journal files go along under the matching names, so the set-aside file can
    // still be opened as it was.
    for (const QString& ending : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFile::exists(_path + ending)) {
            // The empty ending stands for the database file itself. Whether it really moved is for
            // open() to find out, by looking at the old path.
            QFile::rename(_path + ending, aside + ending);
        }
    }
    return aside;
}

// One whole attempt. Ending the interrupted tasks is a write and can meet a lock as well, so it
// belongs to the attempt and is retried with it.
LedgerDatabase::OpenFailure LedgerDatabase::openOnce(const QDateTime& now) {
    OpenFailure failure = tryOpen();
    if (failure.kind == OpenFailure::Kind::none) {
        QSqlError error;
        const QString ending = endInterruptedTasks(now, &error);
        if (!ending.isEmpty()) {
            failure = {isBusy(error) ? OpenFailure::Kind::busy : OpenFailure::Kind::other, ending};
        }
    }
    return failure;
}

LedgerDatabase::Opening LedgerDatabase::open(const QDateTime& now) {
    using Kind = OpenFailure::Kind;
    Opening opening;
    // SQLite creates a missing file but not a missing folder.
    QDir().mkpath(QFileInfo(_path).absolutePath());
    OpenFailure failure = openOnce(now);
    // A file another process holds is busy, not broken: it is waited for.
    for (int attempt = 2; failure.kind == Kind::busy && attempt <= busyAttempts; ++attempt) {
        // Counting starts at 2 because the first attempt was made above: 8 attempts with 7 pauses
        // of 1000 ms between them, on top of SQLite's own waits. The calling thread is blocked
        // meanwhile.
        close();
        QThread::msleep(busyPauseMs);
        failure = openOnce(now);
    }
    if (failure.kind == Kind::unusable && QFile::exists(_path)) {
        const QString aside = moveAside(now);
        // If the file is still at its path, another attempt would only meet the same file again,
        // so the failure is kept and extended.
        if (QFile::exists(_path)) {
            failure.text = failure.text % QStringLiteral("; it cannot be moved aside");
        } else {
            // The notice takes the old failure text before the next attempt replaces it. It stays
            // set even if the new file cannot be opened either.
            opening.notice = QStringLiteral("The activity history could not be read (") %
                             failure.text % QStringLiteral("); it was kept as ") % aside %
                             QStringLiteral(" and a new one was started.");
            failure = openOnce(now);
        }
    }
    QString error = failure.text;
    if (failure.kind == Kind::busy) {
        error = QStringLiteral("Another program keeps the activity history locked: ") % error;
    }
    // Pruning runs only after a successful opening. Removing no rows gives 0 and is fine; only -1
    // is a failure, and it makes the whole opening fail.
    if (error.isEmpty() && prune(now) < 0) {
        error = QStringLiteral("Cannot remove old rows of ") % _path;
    }
    if (!error.isEmpty()) {
        // Closing makes isOpen() false, so later calls to insert() and update() report a closed
        // ledger instead of writing to one that was not fully prepared.
        close();
        opening.error = error;
    }
    return opening;
}

LedgerDatabase::Opening LedgerDatabase::openForReading() {
    close();
    Opening opening;
    if (!QFile::exists(_path)) {
        opening.error = QStringLiteral("There is no activity history yet at ") % _path;
        return opening;
    }
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connection);
    database.setDatabaseName(_path);
    // The option takes effect only if it is set before open(). With it SQLite neither creates the
    // file nor accepts changes to it.
    database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    // A failed open and a failed read both end as an empty version and share one message.
    const QString version =
        database.open() ? pragmaValue(database, QStringLiteral("PRAGMA user_version")) : QString();
    if (version.isEmpty() || version.toInt() > ledgerSchemaVersion()) {
        opening.error = QStringLiteral("Cannot read the activity history at ") % _path;
        close();
    }
    return opening;
}

// Runs at opening, when rows still marked as received can only be left over from earlier. The
// stored name is compared, so a row with an unknown outcome, which readEntry() shows as received,
// is not touched. COALESCE keeps a finish time already there and otherwise uses the time of
// opening. `error` must not be null, as it is written on failure.
QString LedgerDatabase::endInterruptedTasks(const QDateTime& now, QSqlError* error) {
    QSqlQuery query(QSqlDatabase::database(_connection, false));
    query.prepare(QStringLiteral("UPDATE tasks SET outcome = ?, reason = ?,"
                                 " finished_at = COALESCE(finished_at, ?) WHERE outcome = ?"));
    query.addBindValue(outcomeName(TaskOutcome::abandoned));
    query.addBindValue(interruptedReason());
    query.addBindValue(millis(now));
    query.addBindValue(outcomeName(TaskOutcome::received));
    if (query.exec()) {
        return {};
    }
    *error = query.lastError();
    return queryFailure(QStringLiteral("Cannot end interrupted tasks"), query);
}

QString LedgerDatabase::insert(const LedgerEntry& entry) {
    if (!isOpen()) {
        return QStringLiteral("The activity ledger is not open");
    }
    QSqlQuery query(QSqlDatabase::database(_connection, false));
    query.prepare(QStringLiteral(
        "INSERT INTO tasks (task_key, kind, address, received_at, finished_at, outcome, reason,"
        " result_bytes, file_id, reward, record_tx, mint_tx, scrape_ms)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The key is stored uncut, unlike the texts below: update() looks the row up by the full key
    // and would not find a shortened one. Values are bound by position, so this order must follow
    // the column list above; id is left for SQLite to give.
    query.addBindValue(entry.key);
    query.addBindValue(bounded(entry.kind));
    query.addBindValue(bounded(entry.address));
    query.addBindValue(millis(entry.receivedAt));
    query.addBindValue(entry.finishedAt ? millis(*entry.finishedAt)
                                        : QVariant(QMetaType::fromType<qint64>()));
    query.addBindValue(outcomeName(entry.outcome));
    query.addBindValue(bounded(entry.reason));
    query.addBindValue(optionalNumber(entry.resultBytes));
    query.addBindValue(bounded(entry.fileId));
    query.addBindValue(entry.reward ? QVariant(*entry.reward)
                                    : QVariant(QMetaType::fromType<double>()));
    query.addBindValue(bounded(entry.recordTx));
    query.addBindValue(bounded(entry.mintTx));
    query.addBindValue(optionalNumber(entry.scrapeMs));
    return query.exec() ? QString() : queryFailure(QStringLiteral("Cannot add a task"), query);
}

// Builds the statement from the fields that are given. An outcome and a reward of 0.5 make SET
// outcome = ?, reward = COALESCE(reward, 0) + ? WHERE task_key = ?, bound to the outcome's name,
// 0.5 and the key.
QString LedgerDatabase::update(const QString& key, const LedgerChanges& changes) {
    if (!isOpen()) {
        return QStringLiteral("The activity ledger is not open");
    }
    // Only our own column names go into the statement; every value is bound.
    QStringList assignments;
    QVariantList values;
    // Adds to both lists together, so the nth placeholder always belongs to the nth value.
    const auto set = [&](const char* column, const QVariant& value) {
        assignments.append(QLatin1String(column) % QStringLiteral(" = ?"));
        values.append(value);
    };
    if (changes.outcome) {
        set("outcome", outcomeName(*changes.outcome));
    }
    if (changes.finishedAt) {
        set("finished_at", millis(*changes.finishedAt));
    }
    if (changes.reason) {
        set("reason", bounded(*changes.reason));
    }
    if (changes.resultBytes) {
        set("result_bytes", QVariant(*changes.resultBytes));
    }
    if (changes.fileId) {
        set("file_id", bounded(*changes.fileId));
    }
    if (changes.addReward) {
        // The sum is made inside SQLite, without reading the row first. Rewards of 0.5 and then
        // 0.25 take the column from NULL to 0.5 to 0.75; without COALESCE, NULL plus a number
        // would stay NULL.
        assignments.append(QStringLiteral("reward = COALESCE(reward, 0) + ?"));
        values.append(*changes.addReward);
    }
    if (changes.recordTx) {
        set("record_tx", bounded(*changes.recordTx));
    }
    if (changes.mintTx) {
        set("mint_tx", bounded(*changes.mintTx));
    }
    if (changes.scrapeMs) {
        set("scrape_ms", QVariant(*changes.scrapeMs));
    }
    // With nothing to set the statement would not be valid SQL. This counts as success, and the
    // key is not checked.
    if (assignments.isEmpty()) {
        return {};
    }
    QSqlQuery query(QSqlDatabase::database(_connection, false));
    query.prepare(QStringLiteral("UPDATE tasks SET ") % assignments.join(QStringLiteral(", ")) %
                  QStringLiteral(" WHERE task_key = ?"));
    for (const QVariant& value : std::as_const(values)) {
        query.addBindValue(value);
    }
    // Bound last because its placeholder comes after those of the SET part.
    query.addBindValue(key);
    if (!query.exec()) {
        return queryFailure(QStringLiteral("Cannot update a task"), query);
    }
    // SQLite counts matched rows even when the values stay the same, so 0 means that no row has
    // this key, for example because it was pruned.
    return query.numRowsAffected() == 1 ? QString()
                                        : QStringLiteral("No task row with the key ") % key;
}

int LedgerDatabase::prune(const QDateTime& now) {
    if (!isOpen()) {
        return -1;
    }
    QSqlQuery query(QSqlDatabase::database(_connection, false));
    // The time of receipt decides, whatever the outcome. A row exactly 90 days old stays, as the
    // comparison is strict.
    query.prepare(QStringLiteral("DELETE FROM tasks WHERE received_at < ?"));
    query.addBindValue(millis(now.addDays(-retentionDays)));
    return query.exec() ? query.numRowsAffected() : -1;
}

// A closed ledger and a failed query both give an empty list, which a caller cannot tell from a
// ledger without matching rows.
QList<LedgerEntry> LedgerDatabase::recent(int limit, std::optional<TaskOutcome> outcome,
                                          std::optional<qint64> beforeId) const {
    QList<LedgerEntry> rows;
    if (!isOpen()) {
        return rows;
    }
    // Only the conditions that apply, so SQLite walks the id (or the outcome's index)
    // from the cursor down: a page costs the same at the end of the ledger as at the top.
    QStringList conditions;
    // Filled in the same order as the conditions; the limit is bound after them, since its
    // placeholder stands last.
    QVariantList values;
    if (outcome) {
        conditions.append(QStringLiteral("outcome = ?"));
        values.append(outcomeName(*outcome));
    }
    if (beforeId) {
        conditions.append(QStringLiteral("id < ?"));
        values.append(*beforeId);
    }
    QSqlQuery query(QSqlDatabase::database(_connection, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT ") % columns % QStringLiteral(" FROM tasks") %
                  (conditions.isEmpty()
                       ? QString()
                       : QStringLiteral(" WHERE ") % conditions.join(QStringLiteral(" AND "))) %
                  QStringLiteral(" ORDER BY id DESC LIMIT ?"));
    for (const QVariant& value : std::as_const(values)) {
        query.addBindValue(value);
    }
    // SQLite takes a negative LIMIT as no limit at all, so -1 would otherwise return the whole
    // table.
    query.addBindValue(std::max(0, limit));
    if (query.exec()) {
        while (query.next()) {
            rows.append(readEntry(query));
        }
    }
    return rows;
}

// The last task is the row with the highest id, which need not be the one with the latest time of
// receipt.
std::optional<LedgerEntry> LedgerDatabase::lastTask() const {
    const QList<LedgerEntry> rows = recent(1);
    return rows.isEmpty() ? std::nullopt : std::optional<LedgerEntry>(rows.constFirst());
}

QList<DayCounts> LedgerDatabase::dailyCounts(const QDate& first) const {
    QList<DayCounts> days;
    if (!isOpen()) {
        return days;
    }
    QSqlQuery query(QSqlDatabase::database(_connection, false));
    query.setForwardOnly(true);
    // Each comparison gives 1 or 0, so SUM counts the matching rows. The groups overlap: a
    // recording_failed task counts as received, delivered and failed, so the columns do not add up
    // to the total. The literal names must match those outcomeName() stores.
    query.prepare(
        QStringLiteral("SELECT date(received_at / 1000, 'unixepoch', 'localtime') AS day, COUNT(*),"
                       " SUM(outcome IN ('delivered', 'rewarded', 'recording_failed')),"
                       " SUM(reward IS NOT NULL), SUM(outcome = 'dropped'),"
                       " SUM(outcome IN ('abandoned', 'upload_failed', 'recording_failed'))"
                       " FROM tasks WHERE received_at >= ? GROUP BY day ORDER BY day"));
    // Local midnight matches the local days the query groups by, so the first day is counted
    // whole.
    query.addBindValue(millis(first.startOfDay()));
    if (query.exec()) {
        while (query.next()) {
            DayCounts counts;
            counts.day = QDate::fromString(query.value(0).toString(), Qt::ISODate);
            counts.received = query.value(1).toInt();
            counts.delivered = query.value(2).toInt();
            counts.rewarded = query.value(3).toInt();
            counts.dropped = query.value(4).toInt();
            counts.failed = query.value(5).toInt();
            days.append(counts);
        }
    }
    // Needs the finished list, oldest day first, because it walks the days and the reasons side by
    // side.
    addTopReasons(first, days);
    return days;
}

// Merges the reasons into the days in a single pass, as both are sorted by day. If the query
// fails, the days keep their counts and merely have no reasons.
void LedgerDatabase::addTopReasons(const QDate& first, QList<DayCounts>& days) const {
    QSqlQuery query(QSqlDatabase::database(_connection, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT date(received_at / 1000, 'unixepoch', 'localtime') AS day, reason, COUNT(*) AS n"
        " FROM tasks WHERE received_at >= ? AND reason != ''"
        " AND outcome IN ('dropped', 'abandoned', 'upload_failed', 'recording_failed')"
        " GROUP BY day, reason ORDER BY day, n DESC, reason"));
    query.addBindValue(millis(first.startOfDay()));
    if (!query.exec()) {
        return;
    }
    auto day = days.begin();
    while (query.next()) {
        const QDate date = QDate::fromString(query.value(0).toString(), Qt::ISODate);
        // Passes over days that have no reasons. The position never moves back, which works only
        // while both queries sort by day.
        while (day != days.end() && day->day < date) {
            ++day;
        }
        if (day == days.end()) {
            return;
        }
        // A day's reasons arrive with the most frequent first and equal counts in order of their
        // text, so the first three are the ones to keep: of counts 5, 4, 4 and 1, the last is
        // dropped.
        if (day->day == date && day->topReasons.size() < topReasonCount) {
            day->topReasons.append({query.value(1).toString(), query.value(2).toInt()});
        }
    }
}

QString LedgerDatabase::exportCsv(const QString& file, std::optional<TaskOutcome> outcome) const {
    if (!isOpen()) {
        return QStringLiteral("The activity ledger is not open");
    }
    platform::FileReplacement out(file);
    // Holds `out` by reference, so the error text is the one current when the failure is reported.
    const auto failed = [&out, &file]() -> QString {
        return QStringLiteral("Cannot write ") % file % QStringLiteral(": ") % out.errorString();
    };
    if (!out.open() || !out.write(ledgerCsvHeader().toUtf8())) {
        return failed();
    }
    constexpr int page = 1000;
    // Empty for the first page, which therefore starts at the newest row.
    std::optional<qint64> before;
    for (;;) {
        const QList<LedgerEntry> rows = recent(page, outcome, before);
        QByteArray lines;
        for (const LedgerEntry& row : rows) {
            lines += ledgerCsvLine(row).toUtf8();
        }
        if (!out.write(lines)) {
            return failed();
        }
        // A short page is the last one. With exactly 2000 rows the second page is still full, so a
        // third, empty read ends the loop.
        if (rows.size() < page) {
            break;
        }
        // Paging by id instead of by offset keeps the pages steady: a row added during the export
        // gets a higher id and cannot push others onto the next page.
        before = rows.constLast().id;
    }
    if (!out.commit()) {
        return failed();
    }
    return {};
}

} // namespace norvane
