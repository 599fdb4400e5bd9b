#include "feature/app/services/internet_identity_service.h"

#include "core/env/env.h"
#include "core/error/norvane_error.h"
#include "core/logger/log.h"
#include "feature/app/data/store_keys.h"
#include "feature/app/services/delegation_validation.h"
#include "feature/app/services/file_content_encoding.h"
#include "feature/app/services/ic_agent_factory.h"

#include "ic/agent/actor.h"
#include "ic/big_int.h"
#include "ic/identity/ed25519_identity.h"

#include <QDateTime>
#include <vector>

namespace norvane {

namespace {

// Principal, agent and node actor of a plain key pair (no delegation).
InternetIdentityEntity keyPairEntity(const std::shared_ptr<const ic::Ed25519Identity>& identity) {
    auto agent = IcAgentFactory::createAgent(identity);
    auto actor = IcAgentFactory::createNodeActor(agent);
    return InternetIdentityEntity{identity->principal().toText(), std::move(actor),
                                  std::move(agent)};
}

ic::BigInt nowMilliseconds() {
    return ic::BigInt(QDateTime::currentMSecsSinceEpoch());
}

// The description of a stored result file holding `content`.
ic::candid::Record fileMeta(const QString& contentType, const QByteArray& content) {
    ic::candid::Record meta;
    const QString name =
        QString::number(QDateTime::currentMSecsSinceEpoch()) % QStringLiteral(".json");
    meta.insert(QStringLiteral("name"), name);
    meta.insert(QStringLiteral("size"), ic::BigInt(content.size()));
    meta.insert(QStringLiteral("content_type"), contentType);
    meta.insert(QStringLiteral("created_at"), nowMilliseconds());
    meta.insert(QStringLiteral("modified_at"), nowMilliseconds());
    return meta;
}

} // namespace

InternetIdentityService::InternetIdentityService(AuthLocalDataSource* localDataSource)
    : _localDataSource(localDataSource) {}

QCoro::Task<std::optional<InternetIdentityEntity>> InternetIdentityService::loginDummyUser() {
    const auto publicKey = co_await _localDataSource->readSecureData(storeKeys::pubKey);
    const auto seed = co_await _localDataSource->readSecureData(storeKeys::privKey);
    if (!publicKey || !seed) {
        co_return std::nullopt;
    }
    const auto identity = std::make_shared<const ic::Ed25519Identity>(
        ic::Ed25519Identity::fromHexTexts(*publicKey, *seed));
    InternetIdentityEntity entity = keyPairEntity(identity);
    co_await _localDataSource->writeValue(storeKeys::principalId, entity.principalId);
    co_return entity;
}

QCoro::Task<DeviceSignIn>
InternetIdentityService::deviceSignIn(std::optional<QString> publicKeyDerHex,
                                      std::optional<QString> seedHex) {
    const auto identity = std::make_shared<ic::Ed25519Identity>(
        publicKeyDerHex && seedHex ? ic::Ed25519Identity::fromHexTexts(*publicKeyDerHex, *seedHex)
                                   : ic::Ed25519Identity::generate());
    DeviceSignIn signIn{keyPairEntity(identity), identity, identity->publicKeyDerHex(),
                        identity->seedHex()};
    co_return signIn;
}

QCoro::Task<std::optional<InternetIdentityEntity>>
InternetIdentityService::fetchAgent(std::shared_ptr<ic::Ed25519Identity> identity,
                                    QUrlQuery queryParameters) {
    try {
        if (!identity) {
            throw NorvaneError(QStringLiteral("No key pair to bind the delegation to"));
        }
        const QString delegation =
            queryParameters.hasQueryItem(QStringLiteral("del"))
                ? queryParameters.queryItemValue(QStringLiteral("del"), QUrl::FullyDecoded)
                : QStringLiteral("null");
        const QString publicKeyDerHex = identity->publicKeyDerHex();
        const QString seedHex = identity->seedHex();
        co_await _localDataSource->writeValue(storeKeys::pubKey, publicKeyDerHex);
        co_await _localDataSource->writeValue(storeKeys::privKey, seedHex);
        co_await _localDataSource->writeValue(storeKeys::delegation, delegation);
        auto entity =
            co_await DelegationValidation::validateDelegation(publicKeyDerHex, seedHex, delegation);
        if (entity) {
            co_await _localDataSource->writeValue(storeKeys::principalId, entity->principalId);
        }
        co_return entity;
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("Fetch Agent Error: ") % errorText(e), errorTrace(e));
    }
    co_return std::nullopt;
}

QCoro::Task<QString> InternetIdentityService::uploadFile(std::shared_ptr<ic::Agent> agent,
                                                         QString contentType, QString text) {
    if (!agent) {
        co_return QString();
    }
    Log::info(QStringLiteral("Start Uploading File!"));
    try {
        const QByteArray content = encodeFileContent(text);
        ic::candid::Record meta = fileMeta(contentType, content);
        const ic::Actor actor = ic::Actor::withFieldsMethod(
            std::move(agent), ic::Principal::fromText(appEnv().storageCanisterId()));
        if (!actor.findMethod(u"uploadFile")) {
            throw NorvaneError(QStringLiteral("Method uploadFile not found in IDL"));
        }
        ic::candid::Vector chunks;
        chunks.emplace_back(content);
        std::vector<ic::candid::Value> arguments;
        arguments.emplace_back(std::move(meta));
        arguments.emplace_back(std::move(chunks));
        const ic::candid::Value reply =
            co_await actor.call(QStringLiteral("uploadFile"), std::move(arguments));
        const ic::candid::Record& cases = reply.toRecord();
        if (const ic::candid::Value* fileId = cases.find(u"ok")) {
            const QString id = ic::toDecimal(fileId->toBigInt());
            Log::info(QStringLiteral("Upload Success! FileId: ") % id);
            co_return id;
        }
        Log::error(QStringLiteral("Upload Failed: ") % cases.at(u"err").toText());
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("uploadFile Error: ") % errorText(e), errorTrace(e));
    }
    co_return QString();
}

} // namespace norvane
