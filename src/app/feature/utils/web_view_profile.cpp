#include "feature/utils/web_view_profile.h"

#include "core/env/env.h"
#include "feature/utils/deep_link_scheme_handler.h"
#include "feature/utils/task_address_fence.h"
#include "feature/utils/url_schemes.h"
#include "feature/utils/live_cookies.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWebEngineProfile>

namespace norvane {

namespace {

QPointer<QWebEngineProfile> profile;
QPointer<DeepLinkSchemeHandler> handler;
QPointer<LiveCookies> cookieChanges;
QPointer<QWebEngineProfile> apartProfile;
QPointer<TaskAddressFence> taskFence;

// X serves its normal pages only to browsers it knows: the profile presents itself
// as the Chromium it is, without the engine's own token.
QString withoutEngineToken(const QString& userAgent) {
    static const QRegularExpression engineToken(QStringLiteral("\\s*QtWebEngine/\\S+"));
    return QString(userAgent).remove(engineToken);
}

} // namespace

QString getUserDataFolderPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) %
           u"/webview2_userdata";
}

QWebEngineProfile* WebViewProfile::shared() {
    if (!profile) {
        const QString folder = getUserDataFolderPath();
        profile = new QWebEngineProfile(QStringLiteral("webview2_userdata"),
                                        QCoreApplication::instance());
        profile->setPersistentStoragePath(folder);
        profile->setCachePath(folder % u"/cache");
        profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        profile->setHttpUserAgent(withoutEngineToken(profile->httpUserAgent()));
        cookieChanges = new LiveCookies(profile->cookieStore(), profile);
        if (urlSchemesRegistered()) {
            handler = new DeepLinkSchemeHandler(profile);
            profile->installUrlSchemeHandler(appEnv().deepLinkScheme().toUtf8(), handler);
        }
    }
    return profile;
}

const LiveCookies* WebViewProfile::liveCookies() {
    return cookieChanges;
}

DeepLinkSchemeHandler* WebViewProfile::deepLinkHandler() {
    shared();
    return handler;
}

QWebEngineProfile* WebViewProfile::apart() {
    if (!apartProfile) {
        // A profile without a storage name is off the record.
        apartProfile = new QWebEngineProfile(QCoreApplication::instance());
        apartProfile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        apartProfile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        apartProfile->setHttpUserAgent(withoutEngineToken(apartProfile->httpUserAgent()));
        // Its children go after the engine let go of the profile.
        taskFence = new TaskAddressFence(apartProfile);
        apartProfile->setUrlRequestInterceptor(taskFence);
    }
    return apartProfile;
}

TaskAddressFence* WebViewProfile::fence() {
    apart();
    return taskFence;
}

} // namespace norvane
