#include "test_support.h"

#include "core/logger/error_logger.h"
#include "theme/fonts.h"

#include "core/async/task.h"
#include "temporary_home.h"
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>

void TestSupport::prepareProcess() {
    static QTemporaryDir home;
    norvane::test::useTemporaryHome(home);
    norvane::registerFonts();
}

void TestSupport::registerTypes() {
    const QString fakes = QStringLiteral(SCREENS_FAKES_DIR);
    const auto fake = [&fakes](const char* file, const char* name) {
        qmlRegisterSingletonType(QUrl::fromLocalFile(fakes + u'/' + QString::fromLatin1(file)),
                                 "Norvane.Services", 1, 0, name);
    };
    fake("FakeSession.qml", "Session");
    fake("FakeNode.qml", "Node");
    fake("FakeOverlay.qml", "Overlay");
    fake("FakeUptime.qml", "Uptime");
    fake("FakeActivity.qml", "Activity");
    fake("FakeSettings.qml", "Settings");
    fake("FakeTray.qml", "Tray");
    fake("FakeStartAtLogin.qml", "StartAtLogin");
    fake("FakeXSession.qml", "XSession");
    fake("FakeStatusLine.qml", "StatusLine");
    fake("FakeDoctor.qml", "Doctor");
    fake("FakeUpdate.qml", "Update");
    qmlRegisterSingletonType<TestSupport>("Norvane.TestSupport", 1, 0, "TestSupport",
                                          [](QQmlEngine*, QJSEngine*) { return new TestSupport; });
}

void TestSupport::prepareEngine(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
}

void TestSupport::writeLogs(const QStringList& messages) {
    for (const QString& message : messages) {
        QCoro::waitFor(norvane::ErrorLogger::logError(message, QStringLiteral("null")));
    }
}

void TestSupport::writeRecord(const QVariantMap& record) {
    QJsonArray records = QCoro::waitFor(norvane::ErrorLogger::readLogs());
    records.append(QJsonObject::fromVariantMap(record));
    QDir().mkpath(QFileInfo(norvane::ErrorLogger::logFilePath()).path());
    QSaveFile file(norvane::ErrorLogger::logFilePath());
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(records).toJson(QJsonDocument::Compact));
        file.commit();
    }
}

void TestSupport::clearLogs() {
    QCoro::waitFor(norvane::ErrorLogger::clearLogs());
}

QVariantList TestSupport::readLogs() {
    return QCoro::waitFor(norvane::ErrorLogger::readLogs()).toVariantList();
}

QString TestSupport::clipboardText() {
    return QGuiApplication::clipboard()->text();
}

void TestSupport::setClipboardText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

QDateTime TestSupport::localTime(int year, int month, int day, int hour, int minute) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

QString TestSupport::fixtureUrl(const QString& name) {
    return QUrl::fromLocalFile(QStringLiteral(SCREENS_FIXTURES_DIR) + u'/' + name).toString();
}
