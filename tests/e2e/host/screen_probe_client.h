#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <optional>

// Asks the program's test probe (NORVANE_HOST_PROBE, src/host/screen_probe.h) where its
// controls are and what they show. Everything it answers is read; acting is left to real
// input on the display.
class ScreenProbeClient {
public:
    explicit ScreenProbeClient(QString socketPath)
        : _socketPath(std::move(socketPath)) {}

    struct Item {
        quint64 window = 0;
        // The centre, in the window's device pixels.
        QPoint centre;
        bool visible = false;
        QJsonObject fields;

        QString text() const { return fields.value(u"text").toString(); }
        bool checked() const { return fields.value(u"checked").toBool(); }
        QJsonValue value(const QString& property) const { return fields.value(property); }
    };

    // Every item of that object name; `read` names further properties to report.
    QList<Item> find(const QString& objectName, const QStringList& read = {}) const;
    QList<Item> withText(const QString& text) const;
    // The first of them that is visible.
    std::optional<Item> visible(const QString& objectName, const QStringList& read = {}) const;
    std::optional<Item> visibleText(const QString& text) const;
    QJsonArray windows() const;

private:
    QJsonObject ask(const QJsonObject& request) const;

    QString _socketPath;
};
