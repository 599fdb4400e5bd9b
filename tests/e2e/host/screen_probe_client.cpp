/*
 * Puts questions to the probe over a local socket, one line of JSON each way, and turns the
 * answers into items. Every question opens a connection of its own, so nothing but the socket path
 * lasts between calls. A failed connection, a late answer or malformed JSON becomes an empty
 * object, and from there an empty list or no item. Callers therefore cannot tell a missing control
 * from a probe that did not answer.
 */
#include "screen_probe_client.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QLocalSocket>

namespace {

constexpr int answerLimitMs = 10000;
// A whole tree of items is a few hundred kilobytes at most.
constexpr qint64 maximumAnswerBytes = 16 * 1024 * 1024;

// The window id travels as text because a JSON number, held as a double, cannot carry every 64-bit
// value. Absent fields become 0 or false.
QList<ScreenProbeClient::Item> itemsOf(const QJsonObject& answer) {
    QList<ScreenProbeClient::Item> items;
    for (const QJsonValue& value : answer.value(u"items").toArray()) {
        const QJsonObject fields = value.toObject();
        items.append({fields.value(u"window").toString().toULongLong(),
                      QPoint(fields.value(u"x").toInt(), fields.value(u"y").toInt()),
                      fields.value(u"visible").toBool(), fields});
    }
    return items;
}

std::optional<ScreenProbeClient::Item> firstVisible(const QList<ScreenProbeClient::Item>& items) {
    for (const ScreenProbeClient::Item& item : items) {
        if (item.visible) {
            return item;
        }
    }
    return std::nullopt;
}

} // namespace

QJsonObject ScreenProbeClient::ask(const QJsonObject& request) const {
    QLocalSocket socket;
    socket.connectToServer(_socketPath);
    if (!socket.waitForConnected(answerLimitMs)) {
        return {};
    }
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    const QDeadlineTimer deadline(answerLimitMs);
    // An answer may arrive in pieces, so reading goes on until a whole line is there, the size
    // limit is reached or the time is up.
    while (!socket.canReadLine() && socket.bytesAvailable() < maximumAnswerBytes &&
           !deadline.hasExpired()) {
        socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
    // An incomplete line is dropped here rather than parsed.
    if (!socket.canReadLine()) {
        return {};
    }
    return QJsonDocument::fromJson(socket.readLine(maximumAnswerBytes)).object();
}

QList<ScreenProbeClient::Item> ScreenProbeClient::find(const QString& objectName,
                                                       const QStringList& read) const {
    return itemsOf(ask({{QStringLiteral("find"), objectName},
                        {QStringLiteral("read"), QJsonArray::fromStringList(read)}}));
}

QList<ScreenProbeClient::Item> ScreenProbeClient::withText(const QString& text) const {
    return itemsOf(ask({{QStringLiteral("text"), text}}));
}

std::optional<ScreenProbeClient::Item> ScreenProbeClient::visible(const QString& objectName,
                                                                  const QStringList& read) const {
    return firstVisible(find(objectName, read));
}

std::optional<ScreenProbeClient::Item> ScreenProbeClient::visibleText(const QString& text) const {
    return firstVisible(withText(text));
}

QJsonArray ScreenProbeClient::windows() const {
    return ask({{QStringLiteral("windows"), true}}).value(u"windows").toArray();
}
