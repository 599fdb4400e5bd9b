#pragma once

#include "core/async/task.h"
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace norvane {

// The records of the local error log for its sheet, newest first.
class ErrorLogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList logs READ logs NOTIFY logsChanged)
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY logsChanged)
public:
    using QObject::QObject;

    const QVariantList& logs() const { return _logs; }
    bool isLoaded() const { return _loaded; }

    // Reads every record afresh.
    Q_INVOKABLE void load() { loadLogs(); }
    // Empties the log, then reads it again.
    Q_INVOKABLE void clear() { clearLogs(); }
    // The text a long press on a row copies.
    Q_INVOKABLE static QString copyText(const QVariantMap& record);

    QCoro::Task<void> loadLogs();
    QCoro::Task<void> clearLogs();

Q_SIGNALS:
    void logsChanged();

private:
    QVariantList _logs;
    bool _loaded = false;
};

} // namespace norvane
