/*
 * Checks that the configured chain answers and that the funding account can pay on it. The steps
 * run from the chain's id through the key to the balance, and the first problem ends the check
 * with its own next step. An error thrown by a request leaves the coroutine and is reported with
 * the general advice given in chainCheck(). The amount text is built from decimal digits and
 * shares the coin's name with the messages.
 */
#include "core/env/env.h"
#include "core/error/norvane_error.h"
#include "feature/doctor/doctor_checks.h"

#include "evm/json_rpc_client.h"
#include "evm/private_key.h"

#include <QUrl>

namespace norvane {

namespace {

constexpr int coinDecimals = 18;
constexpr int shownDecimals = 4;

// The coin of the Monad networks (test network 10143, main network 143); other chains
// are named by their id.
QString coinName(qint64 chainId) {
    if (chainId == 10143 || chainId == 143) {
        return QStringLiteral("MON");
    }
    return QStringLiteral("coins of chain ") % QString::number(chainId);
}

QString grouped(const QString& digits) {
    QString text;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever a multiple of three digits is left: "1234567" gets one before
        // the 2 and one before the 5, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += u',';
        }
        text += digits.at(i);
    }
    return text;
}

const QString fundingKeyStep = QStringLiteral(
    "Set NORVANE_FUNDING_PK in the settings file (secrets.env, see the man page) to the "
    "funding account's private key.");

QCoro::Task<CheckResult> askChain(DoctorSetup setup) {
    const AppEnv& env = *setup.env;
    const QUrl endpoint(env.chainRpcUrl());
    const auto client = std::make_shared<evm::JsonRpcClient>(endpoint);
    client->setTransferTimeout(setup.networkTimeout);
    const quint64 chainId = co_await client->chainId();
    const auto expected = static_cast<quint64>(env.chainId());
    // Compared before the account is looked at, because a balance on another chain would say
    // nothing about this one.
    if (chainId != expected) {
        co_return CheckResult::failed(QStringLiteral("the chain at ") % endpoint.host() %
                                          QStringLiteral(" has id ") % QString::number(chainId) %
                                          QStringLiteral(", not the configured ") %
                                          QString::number(expected),
                                      QStringLiteral("Point the chain's address "
                                                     "(NORVANE_CHAIN_RPC_URL) at the chain with "
                                                     "id ") %
                                          QString::number(expected) % u'.');
    }
    if (env.fundingPk().isEmpty()) {
        co_return CheckResult::failed(
            QStringLiteral("the chain answers; the funding key is not set"), fundingKeyStep);
    }
    evm::Address funder;
    try {
        funder = evm::PrivateKey::fromHex(env.fundingPk()).address();
    } catch (const std::exception&) {
        // The key's own error could quote it.
        co_return CheckResult::failed(
            QStringLiteral("the chain answers; the funding key is not a valid private key"),
            fundingKeyStep);
    }
    const evm::Uint256 balance = co_await client->getBalance(funder);
    const QString account = funder.toChecksumHex();
    const QString coin = coinName(env.chainId());
    // Only an exact zero fails; the smallest nonzero balance passes, and its amount is shown for
    // the user to judge.
    if (balance == 0) {
        co_return CheckResult::failed(
            QStringLiteral("the chain (id ") % QString::number(chainId) %
                QStringLiteral(") answers; the funding account ") % account %
                QStringLiteral(" holds nothing"),
            QStringLiteral("Send some ") % coin % QStringLiteral(" to ") % account %
                QStringLiteral(": it pays for recording the results on the chain."));
    }
    co_return CheckResult::passed(QStringLiteral("the chain (id ") % QString::number(chainId) %
                                  QStringLiteral(") answers; the funding account ") % account %
                                  QStringLiteral(" holds ") %
                                  chainAmountText(evm::toDecimal(balance), env.chainId()));
}

} // namespace

// Works on text throughout, so an amount too large for a 64-bit integer is neither rounded nor cut
// off. For example, "1234500000000000000000" splits into "1234" and "500000000000000000" and reads
// "1,234.5".
QString chainAmountText(const QString& weiDigits, qint64 chainId) {
    QString digits = weiDigits;
    // One digit is left standing, so "000" becomes "0". Extra zeros would otherwise reach the
    // whole part and break the comparison with "0" below.
    while (digits.size() > 1 && digits.startsWith(u'0')) {
        digits.remove(0, 1);
    }
    // At least 19 digits, so the whole part has at least one: "5" becomes a 0 followed by an
    // 18-digit fraction.
    const QString padded = digits.rightJustified(coinDecimals + 1, u'0');
    const QString whole = padded.left(padded.size() - coinDecimals);
    QString fraction = padded.right(coinDecimals);
    // Cut to four decimals, unless that would show a balance as nothing.
    const QString cut = fraction.left(shownDecimals);
    // The cut drops digits without rounding. With 50000000000000 wei the whole part is 0 and the
    // cut is "0000", so the full fraction stays and reads "0.00005".
    if (whole != u"0" || cut != QString(shownDecimals, u'0')) {
        fraction = cut;
    }
    while (fraction.endsWith(u'0')) {
        fraction.chop(1);
    }
    return grouped(whole) % (fraction.isEmpty() ? QString() : u'.' % fraction) % u' ' %
           coinName(chainId);
}

DoctorCheck chainCheck(const DoctorSetup& setup) {
    return {QStringLiteral("chain"), setup.networkTimeout, [setup] { return askChain(setup); },
            QStringLiteral("Check this computer's internet connection; if it works, the chain's "
                           "RPC endpoint is not answering just now: try again in a few "
                           "minutes.")};
}

} // namespace norvane
