#pragma once

#include <QString>

class QSqlDatabase;

namespace norvane {

// The ledger's schema version this client writes.
int ledgerSchemaVersion();

// Brings an open ledger up to ledgerSchemaVersion(), one step per version, each step
// in its own transaction with the new user_version. Returns the failure, or an empty
// text. A ledger written by a newer client is refused, never rewritten.
QString migrateLedger(QSqlDatabase& database);

} // namespace norvane
