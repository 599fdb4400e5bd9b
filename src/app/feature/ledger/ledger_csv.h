#pragma once

#include "feature/ledger/ledger_entry.h"

#include <QString>
#include <QStringList>

namespace norvane {

// One CSV cell: quoted when it holds a comma, a quote or a line break. A text that a
// spreadsheet would run as a formula (starting with = + - @) is prefixed with an
// apostrophe first; addresses and reasons come from the network.
QString csvCell(const QString& text);
// The cells joined with commas and ended with CRLF.
QString csvLine(const QStringList& cells);

QString ledgerCsvHeader();
QString ledgerCsvLine(const LedgerEntry& entry);

} // namespace norvane
