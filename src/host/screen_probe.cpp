#include "screen_probe.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>

namespace norvane::host {

namespace {

// A request longer than this is not one of ours.
constexpr qint64 maximumRequestBytes = 4096;

QJsonValue readable(const QVariant& value) {
    const QJsonValue json = QJsonValue::fromVariant(value);
    return json.isNull() && value.isValid() ? QJsonValue(value.toString()) : json;
}

// The item's centre and size in the window's device pixels, as xdotool's
// "mousemove --window" takes them, and what it shows.
QJsonObject describe(QQuickItem* item, QQuickWindow* window, const QJsonArray& read) {
    const qreal ratio = window->devicePixelRatio();
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QJsonObject described{
        {QStringLiteral("window"), QString::number(window->winId())},
        {QStringLiteral("x"), qRound(centre.x() * ratio)},
        {QStringLiteral("y"), qRound(centre.y() * ratio)},
        {QStringLiteral("width"), qRound(item->width() * ratio)},
        {QStringLiteral("height"), qRound(item->height() * ratio)},
        {QStringLiteral("visible"), item->isVisible() && window->isVisible()},
        {QStringLiteral("enabled"), item->isEnabled()},
        {QStringLiteral("objectName"), item->objectName()},
    };
    for (const char* name : {"text", "checked"}) {
        const QVariant value = item->property(name);
        if (value.isValid()) {
            described.insert(QLatin1String(name), readable(value));
        }
    }
    for (const QJsonValue& name : read) {
        described.insert(name.toString(), readable(item->property(qPrintable(name.toString()))));
    }
    return described;
}

void collect(QQuickItem* item, QQuickWindow* window, const QJsonObject& request,
             QJsonArray& found) {
    const QString name = request.value(QStringLiteral("find")).toString();
    const QString text = request.value(QStringLiteral("text")).toString();
    const bool matches = request.contains(QStringLiteral("find"))
                             ? item->objectName() == name
                             : item->property("text").toString() == text;
    if (matches) {
        found.append(describe(item, window, request.value(QStringLiteral("read")).toArray()));
    }
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children) {
        collect(child, window, request, found);
    }
}

QJsonArray windows() {
    QJsonArray listed;
    const QWindowList topLevel = QGuiApplication::topLevelWindows();
    for (QWindow* window : topLevel) {
        const QRect frame = window->frameGeometry();
        listed.append(QJsonObject{
            {QStringLiteral("id"), QString::number(window->winId())},
            {QStringLiteral("title"), window->title()},
            {QStringLiteral("visible"), window->isVisible()},
            {QStringLiteral("active"), window->isActive()},
            {QStringLiteral("x"), window->x()},
            {QStringLiteral("y"), window->y()},
            {QStringLiteral("width"), window->width()},
            {QStringLiteral("height"), window->height()},
            {QStringLiteral("frameX"), frame.x()},
            {QStringLiteral("frameY"), frame.y()},
            {QStringLiteral("frameWidth"), frame.width()},
            {QStringLiteral("frameHeight"), frame.height()},
            {QStringLiteral("quick"), qobject_cast<QQuickWindow*>(window) != nullptr},
        });
    }
    return listed;
}

} // namespace

bool ScreenProbe::listenIfAsked() {
    const QString path = qEnvironmentVariable("NORVANE_HOST_PROBE");
    if (path.isEmpty()) {
        return false;
    }
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server.listen(path)) {
        qWarning("The test probe cannot listen on %s: %s", qPrintable(path),
                 qPrintable(_server.errorString()));
        return false;
    }
    connect(&_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = _server.nextPendingConnection()) {
            serve(socket);
        }
    });
    return true;
}

void ScreenProbe::serve(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, socket, [socket] {
        while (socket->canReadLine()) {
            const QByteArray line = socket->readLine(maximumRequestBytes).trimmed();
            const QJsonObject request = QJsonDocument::fromJson(line).object();
            socket->write(QJsonDocument(answer(request)).toJson(QJsonDocument::Compact) + '\n');
        }
        if (socket->bytesAvailable() > maximumRequestBytes) {
            socket->abort();
        }
    });
}

QJsonObject ScreenProbe::answer(const QJsonObject& request) {
    if (request.value(QStringLiteral("windows")).toBool()) {
        return {{QStringLiteral("windows"), windows()}};
    }
    if (!request.contains(QStringLiteral("find")) && !request.contains(QStringLiteral("text"))) {
        return {{QStringLiteral("error"), QStringLiteral("unknown request")}};
    }
    QJsonArray found;
    const QWindowList topLevel = QGuiApplication::topLevelWindows();
    for (QWindow* window : topLevel) {
        if (auto* quick = qobject_cast<QQuickWindow*>(window)) {
            collect(quick->contentItem(), quick, request, found);
        }
    }
    return {{QStringLiteral("items"), found}};
}

} // namespace norvane::host
