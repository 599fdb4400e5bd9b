#pragma once

#include "feature/app/data/datasources/auth_local_data_source.h"
#include "feature/app/data/entities/internet_identity_entity.h"

#include "core/async/task.h"
#include <QUrlQuery>
#include <memory>
#include <optional>

namespace norvane {

// A device identity made or restored by a sign-in: its session and its key pair.
struct DeviceSignIn {
    InternetIdentityEntity entity;
    std::shared_ptr<ic::Ed25519Identity> identity;
    QString publicKeyDerHex;
    QString seedHex;
};

// Makes Internet Computer identities usable: key pairs, agents and the node actor.
class InternetIdentityService {
public:
    explicit InternetIdentityService(AuthLocalDataSource* localDataSource);

    // Session restore from "pubKey"/"privKey"; none when either is missing.
    QCoro::Task<std::optional<InternetIdentityEntity>> loginDummyUser();
    // The device identity from its stored hex texts, or a new one when they are absent.
    QCoro::Task<DeviceSignIn> deviceSignIn(std::optional<QString> publicKeyDerHex,
                                           std::optional<QString> seedHex);
    // Deep-link sign-in with a delegation bound to `identity`.
    QCoro::Task<std::optional<InternetIdentityEntity>>
    fetchAgent(std::shared_ptr<ic::Ed25519Identity> identity, QUrlQuery queryParameters);
    // Stores `text` as a file in the storage canister, signed by `agent`. The file id as
    // decimal text, or the empty text when nothing was stored; never throws.
    QCoro::Task<QString> uploadFile(std::shared_ptr<ic::Agent> agent, QString contentType,
                                    QString text);

private:
    AuthLocalDataSource* _localDataSource;
};

} // namespace norvane
