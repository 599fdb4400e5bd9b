#pragma once

#include "feature/ledger/owed_mint.h"

#include <QList>
#include <QString>

class QSqlDatabase;

namespace norvane {

// The ledger's owed_mints table. Every value is bound; each function gives its failure or
// an empty text, and every write is committed when it returns.
namespace owedMintTable {

// Writes a new row and sets its id.
QString insert(QSqlDatabase& database, OwedMint& entry);
// A transaction of `step` is about to be sent: its hash joins the step's list and its nonce
// is kept.
QString noteSent(QSqlDatabase& database, qint64 id, OwedStep step, const QString& hash,
                 qint64 nonce);
// The chain mined `hash` for `step`. The tasks row takes the hash as well; a mined record
// no longer needs the text.
QString noteMined(QSqlDatabase& database, qint64 id, OwedStep step, const QString& hash);
// An attempt failed; the next one is due at `nextTry`.
QString noteFailure(QSqlDatabase& database, qint64 id, const QString& error,
                    const QDateTime& nextTry);
// Both steps are mined.
QString settle(QSqlDatabase& database, qint64 id, const QDateTime& at);

// The rows not yet settled, oldest first.
QList<OwedMint> open(QSqlDatabase& database);
QList<OwedMintNote> openNotes(QSqlDatabase& database);

} // namespace owedMintTable

} // namespace norvane
