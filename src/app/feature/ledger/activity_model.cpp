#include "feature/ledger/activity_model.h"

#include "core/async/detached.h"
#include "core/storage/chosen_file.h"
#include "feature/ledger/activity_ledger.h"

#include <QLocale>
#include <QPointer>
#include <QStringBuilder>

namespace norvane {

ActivityModel::ActivityModel(ActivityLedger* ledger, QObject* parent)
    : QAbstractListModel(parent)
    , _ledger(ledger) {}

ActivityModel::~ActivityModel() = default;

int ActivityModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant ActivityModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _rows.size()) {
        return {};
    }
    const LedgerEntry& entry = _rows.at(index.row());
    switch (role) {
    case KindRole:
        return entry.kind;
    case AddressRole:
        return entry.address;
    case ReceivedAtRole:
        return entry.receivedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case OutcomeRole:
        return outcomeName(entry.outcome);
    case ReasonRole:
        return entry.reason;
    case RewardRole:
        return entry.reward ? QVariant(*entry.reward) : QVariant();
    case ResultBytesRole:
        return entry.resultBytes ? QVariant(*entry.resultBytes) : QVariant();
    case MintPendingRole:
        for (const OwedMintNote& note : _owed) {
            if (note.taskKey == entry.key) {
                // Due now (or never tried yet) reads as the present moment.
                const QDateTime next = note.nextTryAt.value_or(QDateTime::currentDateTimeUtc());
                return next.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
            }
        }
        return QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> ActivityModel::roleNames() const {
    return {{KindRole, "kind"},
            {AddressRole, "address"},
            {ReceivedAtRole, "receivedAt"},
            {OutcomeRole, "outcome"},
            {ReasonRole, "reason"},
            {RewardRole, "reward"},
            {ResultBytesRole, "resultBytes"},
            {MintPendingRole, "mintPending"}};
}

void ActivityModel::setOwedNotes(const QList<OwedMintNote>& notes) {
    if (notes == _owed) {
        return;
    }
    _owed = notes;
    Q_EMIT owedChanged();
    if (!_rows.isEmpty()) {
        Q_EMIT dataChanged(index(0), index(int(_rows.size()) - 1), {MintPendingRole});
    }
}

bool ActivityModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !_exhausted && !_loading;
}

void ActivityModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) {
        return;
    }
    setLoading(true);
    const std::optional<qint64> before =
        _rows.isEmpty() ? std::nullopt : std::optional<qint64>(_rows.constLast().id);
    startDetached(readPage(_generation, before));
}

QCoro::Task<void> ActivityModel::readPage(quint64 generation, std::optional<qint64> beforeId) {
    const QPointer<ActivityModel> self(this);
    auto page = _ledger->recent(pageSize, outcomeFromName(_outcomeFilter), beforeId);
    const QList<LedgerEntry> rows = co_await std::move(page);
    if (!self || generation != _generation) {
        co_return;
    }
    if (rows.size() < pageSize) {
        _exhausted = true;
    }
    if (!rows.isEmpty()) {
        beginInsertRows({}, int(_rows.size()), int(_rows.size() + rows.size()) - 1);
        _rows.append(rows);
        endInsertRows();
    }
    setLoading(false);
}

void ActivityModel::setOutcomeFilter(const QString& outcome) {
    const QString accepted = outcomeFromName(outcome) ? outcome : QString();
    if (accepted == _outcomeFilter) {
        return;
    }
    _outcomeFilter = accepted;
    Q_EMIT outcomeFilterChanged();
    reload();
}

void ActivityModel::reload() {
    ++_generation;
    beginResetModel();
    _rows.clear();
    _exhausted = false;
    setLoading(false);
    // A view may fetch the first page as the reset ends; then this fetch is none.
    endResetModel();
    fetchMore({});
    startDetached(readDays());
}

QCoro::Task<void> ActivityModel::readDays() {
    const QPointer<ActivityModel> self(this);
    auto reading = _ledger->dailyCounts(QDate::currentDate().addDays(1 - shownDays));
    const QList<DayCounts> counts = co_await std::move(reading);
    if (!self) {
        co_return;
    }
    QVariantList days;
    for (auto day = counts.crbegin(); day != counts.crend(); ++day) {
        QVariantList reasons;
        for (const ReasonCount& reason : day->topReasons) {
            reasons.append(QVariantMap{{QStringLiteral("reason"), reason.reason},
                                       {QStringLiteral("count"), reason.count}});
        }
        days.append(QVariantMap{
            {QStringLiteral("day"), QLocale().toString(day->day, QStringLiteral("ddd d MMM yyyy"))},
            {QStringLiteral("received"), day->received},
            {QStringLiteral("delivered"), day->delivered},
            {QStringLiteral("rewarded"), day->rewarded},
            {QStringLiteral("dropped"), day->dropped},
            {QStringLiteral("failed"), day->failed},
            {QStringLiteral("topReasons"), reasons},
        });
    }
    _days = days;
    Q_EMIT daysChanged();
}

void ActivityModel::exportCsv(const QUrl& file) {
    if (_exporting) {
        return;
    }
    const QString path = chosenLocalFile(file);
    if (path.isEmpty()) {
        _exportMessage = QStringLiteral("Choose a file on this computer.");
        Q_EMIT exportChanged();
        return;
    }
    _exporting = true;
    _exportMessage.clear();
    Q_EMIT exportChanged();
    startDetached(writeCsv(path));
}

QCoro::Task<void> ActivityModel::writeCsv(QString file) {
    const QPointer<ActivityModel> self(this);
    auto writing = _ledger->exportCsv(file, outcomeFromName(_outcomeFilter));
    const QString failure = co_await std::move(writing);
    if (!self) {
        co_return;
    }
    _exporting = false;
    _exportMessage = failure.isEmpty() ? QStringLiteral("Saved to ") % file : failure;
    Q_EMIT exportChanged();
}

void ActivityModel::setLoading(bool loading) {
    if (_loading != loading) {
        _loading = loading;
        Q_EMIT loadingChanged();
    }
}

} // namespace norvane
