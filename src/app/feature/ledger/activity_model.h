#pragma once

#include "core/async/task.h"
#include "feature/ledger/ledger_entry.h"
#include "feature/ledger/owed_mint.h"

#include <QAbstractListModel>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace norvane {

class ActivityLedger;

// The Activity screen's view of the ledger: the recent tasks, newest first, read a
// page at a time on the ledger's worker as the view scrolls (canFetchMore/fetchMore),
// the counts per day, and the CSV export. Nothing here waits on the disk.
class ActivityModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    // An outcome's stored name ("abandoned"), or empty for every task.
    Q_PROPERTY(
        QString outcomeFilter READ outcomeFilter WRITE setOutcomeFilter NOTIFY outcomeFilterChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // Newest day first; each a map with day, received, delivered, rewarded, dropped,
    // failed and topReasons (a list of {reason, count}).
    Q_PROPERTY(QVariantList days READ days NOTIFY daysChanged)
    Q_PROPERTY(bool exporting READ exporting NOTIFY exportChanged)
    // What the last export did, for the user.
    Q_PROPERTY(QString exportMessage READ exportMessage NOTIFY exportChanged)
    // Granted rewards not yet recorded and minted on chain.
    Q_PROPERTY(int owedMints READ owedMints NOTIFY owedChanged)
public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        AddressRole,
        ReceivedAtRole,
        OutcomeRole,
        ReasonRole,
        RewardRole,
        ResultBytesRole,
        // The next try of a reward still owed ("14:03:22"), empty for any other row.
        MintPendingRole,
    };

    static constexpr int pageSize = 200;
    static constexpr int shownDays = 14;

    explicit ActivityModel(ActivityLedger* ledger, QObject* parent = nullptr);
    ~ActivityModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    QString outcomeFilter() const { return _outcomeFilter; }
    void setOutcomeFilter(const QString& outcome);
    bool loading() const { return _loading; }
    QVariantList days() const { return _days; }
    bool exporting() const { return _exporting; }
    QString exportMessage() const { return _exportMessage; }
    int owedMints() const { return int(_owed.size()); }
    // The owed rewards, as the wallet controller last read them.
    void setOwedNotes(const QList<OwedMintNote>& notes);

    // Reads the rows and the days afresh (when the screen is shown).
    Q_INVOKABLE void reload();
    // Writes every row of the current filter to a local file.
    Q_INVOKABLE void exportCsv(const QUrl& file);

    const LedgerEntry& entryAt(int row) const { return _rows.at(row); }

Q_SIGNALS:
    void outcomeFilterChanged();
    void loadingChanged();
    void daysChanged();
    void exportChanged();
    void owedChanged();

private:
    QCoro::Task<void> readPage(quint64 generation, std::optional<qint64> beforeId);
    QCoro::Task<void> readDays();
    QCoro::Task<void> writeCsv(QString file);
    void setLoading(bool loading);

    ActivityLedger* _ledger;
    QList<LedgerEntry> _rows;
    QList<OwedMintNote> _owed;
    QString _outcomeFilter;
    QVariantList _days;
    QString _exportMessage;
    // Pages of an earlier filter that arrive late are dropped.
    quint64 _generation = 0;
    bool _loading = false;
    bool _exhausted = false;
    bool _exporting = false;
};

} // namespace norvane
