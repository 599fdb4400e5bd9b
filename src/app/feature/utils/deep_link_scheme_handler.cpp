#include "feature/utils/deep_link_scheme_handler.h"

#include <QWebEngineUrlRequestJob>

namespace norvane {

void DeepLinkSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    Q_EMIT deepLinkRequested(url);
}

} // namespace norvane
