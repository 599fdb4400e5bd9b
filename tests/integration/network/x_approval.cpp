#include "x_approval.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

namespace norvane::test {

namespace {

QByteArray fetch(QNetworkAccessManager& manager, QNetworkReply* reply, int* status) {
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    Q_UNUSED(manager);
    return body;
}

QString unescapeHtml(QString text) {
    return text.replace(u"&quot;"_qs, u"\""_qs)
        .replace(u"&#39;"_qs, u"'"_qs)
        .replace(u"&lt;"_qs, u"<"_qs)
        .replace(u"&gt;"_qs, u">"_qs)
        .replace(u"&amp;"_qs, u"&"_qs);
}

} // namespace

QUrl approveOnXPage(const QString& xBaseUrl, const QString& requestToken, const QString& screenName,
                    QString* error) {
    QNetworkAccessManager manager;
    int status = 0;
    const QByteArray page = fetch(manager,
                                  manager.get(QNetworkRequest(QUrl(
                                      xBaseUrl + u"/oauth/authorize?oauth_token=" + requestToken))),
                                  &status);
    const auto tag = QRegularExpression(u"name=\"authenticity_token\" value=\"([^\"]*)\""_qs)
                         .match(QString::fromUtf8(page));
    if (status != 200 || !tag.hasMatch()) {
        *error = u"no authorisation form (status " + QString::number(status) + u")";
        return {};
    }
    QUrlQuery form;
    form.addQueryItem(u"authenticity_token"_qs, unescapeHtml(tag.captured(1)));
    form.addQueryItem(u"oauth_token"_qs, requestToken);
    form.addQueryItem(u"screen_name"_qs, screenName);
    form.addQueryItem(u"allow"_qs, u"Authorize app"_qs);
    QNetworkRequest post(QUrl(xBaseUrl + u"/oauth/authorize"));
    post.setHeader(QNetworkRequest::ContentTypeHeader, u"application/x-www-form-urlencoded"_qs);
    const QByteArray handBack =
        fetch(manager, manager.post(post, form.toString(QUrl::FullyEncoded).toUtf8()), &status);
    const auto refresh =
        QRegularExpression(u"content=\"0;url=([^\"]*)\""_qs).match(QString::fromUtf8(handBack));
    if (status != 200 || !refresh.hasMatch()) {
        *error = u"no hand-back page (status " + QString::number(status) + u")";
        return {};
    }
    return QUrl(unescapeHtml(refresh.captured(1)));
}

} // namespace norvane::test
