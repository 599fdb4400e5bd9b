#pragma once

#include "feature/app/data/entities/twitter_entity.h"

#include "core/async/task.h"
#include <QHash>
#include <QString>

namespace norvane {

class Network;

// Links an X account by three-legged OAuth 1.0a.
class TwitterService {
public:
    explicit TwitterService(Network* network);

    // The parsed answer of the request-token step.
    QCoro::Task<QHash<QString, QString>> getTwitterOauthToken(QString callback);
    static QString getAuthorizeUrl(const QString& oauthToken);
    // The access-token step followed by the profile step.
    QCoro::Task<TwitterEntity> getTwitterAccessToken(QString oauthToken, QString oauthVerifier);

private:
    Network* _network;
};

} // namespace norvane
