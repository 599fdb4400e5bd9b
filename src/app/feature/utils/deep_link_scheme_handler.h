#pragma once

#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace norvane {

// Answers every request for the client's deep-link scheme inside a web view: the
// request is refused (nothing is loaded or opened) and its address reported.
class DeepLinkSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void requestStarted(QWebEngineUrlRequestJob* job) override;

Q_SIGNALS:
    void deepLinkRequested(const QUrl& url);
};

} // namespace norvane
