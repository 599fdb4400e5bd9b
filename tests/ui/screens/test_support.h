#pragma once

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariantList>

class QQmlEngine;

// Helpers for the screen tests and the screenshot program: the fake controllers, the
// error log and the clipboard.
class TestSupport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A fresh home folder (error log) and no remote log database; fonts registered.
    static void prepareProcess();
    // Registers the fakes of fakes/ as Norvane.Services and this helper as
    // Norvane.TestSupport.
    static void registerTypes();
    static void prepareEngine(QQmlEngine* engine);

    // Appends records to the error log, oldest first, and waits for them.
    Q_INVOKABLE static void writeLogs(const QStringList& messages);
    // Appends one record with exactly the given keys.
    Q_INVOKABLE static void writeRecord(const QVariantMap& record);
    Q_INVOKABLE static void clearLogs();
    Q_INVOKABLE static QVariantList readLogs();
    Q_INVOKABLE static QString clipboardText();
    Q_INVOKABLE static void setClipboardText(const QString& text);
    // The file address of a fixture of this folder.
    Q_INVOKABLE static QString fixtureUrl(const QString& name);
    // A date-time in local time, for reward history rows.
    Q_INVOKABLE static QDateTime localTime(int year, int month, int day, int hour, int minute);
};
