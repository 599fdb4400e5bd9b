/*
 * Turns ledger entries into CSV text: a row's fields become strings, an absent value becomes an
 * empty cell, and csvLine passes each cell through csvCell before joining them. The header and the
 * row builder list the same twelve columns separately, so a column added or moved in one needs the
 * same change in the other.
 */
#include "feature/ledger/ledger_csv.h"

#include <QStringBuilder>

namespace norvane {

namespace {

QString number(const std::optional<qint64>& value) {
    return value ? QString::number(*value) : QString();
}

// Written in UTC, so the exported text does not depend on the time zone of the machine.
QString time(const std::optional<QDateTime>& value) {
    return value ? value->toUTC().toString(Qt::ISODateWithMs) : QString();
}

} // namespace

QString csvCell(const QString& text) {
    QString cell = text;
    // The apostrophe goes in before the quoting test and so lands inside the quotes: =A1,B1
    // becomes "'=A1,B1".
    if (!cell.isEmpty() && QStringView(u"=+-@").contains(cell.front())) {
        cell.prepend(u'\'');
    }
    if (cell.contains(u',') || cell.contains(u'"') || cell.contains(u'\n') ||
        cell.contains(u'\r')) {
        // Inner quotes are doubled before the outer pair is added, or the outer pair would be
        // doubled too.
        cell.replace(u'"', QStringLiteral("\"\""));
        cell = u'"' % cell % u'"';
    }
    return cell;
}

QString csvLine(const QStringList& cells) {
    QStringList quoted;
    quoted.reserve(cells.size());
    for (const QString& cell : cells) {
        quoted.append(csvCell(cell));
    }
    return quoted.join(u',') % QStringLiteral("\r\n");
}

QString ledgerCsvHeader() {
    return csvLine(
        {QStringLiteral("received_at"), QStringLiteral("finished_at"), QStringLiteral("kind"),
         QStringLiteral("address"), QStringLiteral("outcome"), QStringLiteral("reason"),
         QStringLiteral("result_bytes"), QStringLiteral("file_id"), QStringLiteral("reward"),
         QStringLiteral("record_tx"), QStringLiteral("mint_tx"), QStringLiteral("scrape_ms")});
}

QString ledgerCsvLine(const LedgerEntry& entry) {
    return csvLine({time(entry.receivedAt), time(entry.finishedAt), entry.kind, entry.address,
                    outcomeName(entry.outcome), entry.reason, number(entry.resultBytes),
                    entry.fileId, entry.reward ? QString::number(*entry.reward) : QString(),
                    entry.recordTx, entry.mintTx, number(entry.scrapeMs)});
}

} // namespace norvane
