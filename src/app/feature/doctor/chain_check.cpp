#include "core/env/env.h"
#include "core/error/norvane_error.h"
#include "feature/doctor/doctor_checks.h"

#include "evm/json_rpc_client.h"
#include "evm/private_key.h"

#include <QUrl>

namespace norvane {

namespace {

QCoro::Task<CheckResult> askChain(DoctorSetup setup) {
    const AppEnv& env = *setup.env;
    const QUrl endpoint(env.chainRpcUrl());
    const auto client = std::make_shared<evm::JsonRpcClient>(endpoint);
    client->setTransferTimeout(setup.networkTimeout);
    const quint64 chainId = co_await client->chainId();
    const auto expected = static_cast<quint64>(env.chainId());
    if (chainId != expected) {
        co_return CheckResult::failed(QStringLiteral("the chain at ") % endpoint.host() %
                                      QStringLiteral(" has id ") % QString::number(chainId) %
                                      QStringLiteral(", not the configured ") %
                                      QString::number(expected));
    }
    if (env.fundingPk().isEmpty()) {
        co_return CheckResult::failed(
            QStringLiteral("chain id matches; the funding key (NORVANE_FUNDING_PK) is not set"));
    }
    evm::Address funder;
    try {
        funder = evm::PrivateKey::fromHex(env.fundingPk()).address();
    } catch (const std::exception&) {
        // The key's own error could quote it.
        co_return CheckResult::failed(
            QStringLiteral("chain id matches; the funding key is not a valid private key"));
    }
    const evm::Uint256 balance = co_await client->getBalance(funder);
    const QString account = funder.toChecksumHex();
    if (balance == 0) {
        co_return CheckResult::failed(QStringLiteral("chain id ") % QString::number(chainId) %
                                      QStringLiteral("; the funding account ") % account %
                                      QStringLiteral(" holds nothing"));
    }
    co_return CheckResult::passed(QStringLiteral("chain id ") % QString::number(chainId) %
                                  QStringLiteral("; the funding account ") % account %
                                  QStringLiteral(" holds ") % evm::toDecimal(balance) %
                                  QStringLiteral(" wei"));
}

} // namespace

DoctorCheck chainCheck(const DoctorSetup& setup) {
    return {QStringLiteral("chain"), setup.networkTimeout, [setup] {
                return askChain(setup);
            }};
}

} // namespace norvane
