#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvane {

// The two transactions that settle a granted reward: the result's record in the registry,
// then the mint of its points.
enum class OwedStep { record, mint };

// A reward the network granted and the chain does not yet show as recorded and minted.
// Kept in the activity ledger from before the first transaction is sent until both are
// mined, so neither is sent twice and neither is forgotten across crashes and outages.
struct OwedMint {
    qint64 id = 0;
    // The tasks row the reward belongs to.
    QString taskKey;
    // Keccak-256 of the result text's UTF-8 bytes ("0x" and 64 hex digits), as the registry
    // stores it.
    QString resultHash;
    // The text to record; dropped once the record is mined.
    QString resultText;
    // Whose reward it is: the mint goes to this principal's owner address.
    QString principal;
    double earning = 0;
    QDateTime createdAt;
    // Every transaction sent for each step, oldest first, and the nonce of the last one.
    QStringList recordTxs;
    std::optional<qint64> recordNonce;
    QStringList mintTxs;
    std::optional<qint64> mintNonce;
    // The transaction of each step that the chain mined; empty until then.
    QString recordTx;
    QString mintTx;
    // Failed settlement attempts, when the next one is due, and why the last one failed.
    int attempts = 0;
    std::optional<QDateTime> nextTryAt;
    QString lastError;
    std::optional<QDateTime> settledAt;

    const QStringList& sent(OwedStep step) const {
        return step == OwedStep::record ? recordTxs : mintTxs;
    }
    std::optional<qint64> lastNonce(OwedStep step) const {
        return step == OwedStep::record ? recordNonce : mintNonce;
    }
    const QString& mined(OwedStep step) const {
        return step == OwedStep::record ? recordTx : mintTx;
    }

    bool operator==(const OwedMint&) const = default;
};

// A new row's id, or the failure that kept it from being written.
struct OwedInsert {
    qint64 id = 0;
    QString error;
};

// The Activity screen's view of an owed reward.
struct OwedMintNote {
    QString taskKey;
    std::optional<QDateTime> nextTryAt;
    QString lastError;

    bool operator==(const OwedMintNote&) const = default;
};

} // namespace norvane
