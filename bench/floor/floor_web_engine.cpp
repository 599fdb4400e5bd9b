// One Qt Quick window, one web-engine profile on disk and a hidden page that loads a local
// file and is closed once loaded: the floor of an idle node with its web engine started.
//
//   floor_web_engine [--keep-page]
#include "floor_window.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <memory>

int main(int argc, char** argv) {
    QtWebEngineQuick::initialize();
    QGuiApplication application(argc, argv);
    const bool keepPage = QCoreApplication::arguments().contains(u"--keep-page");
    const auto window = norvane::bench::showFloorWindow();

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    const QString pagePath = folder + u"/page.html";
    QFile pageFile(pagePath);
    if (!pageFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return 1;
    }
    pageFile.write("<!doctype html><html><body><p>floor</p></body></html>\n");
    pageFile.close();

    QWebEngineProfile profile(QStringLiteral("floor"));
    auto page = std::make_unique<QWebEnginePage>(&profile);
    QObject::connect(page.get(), &QWebEnginePage::loadFinished, &application,
                     [&page, keepPage](bool ok) {
                         norvane::bench::traceLine(ok ? QStringLiteral("page-loaded")
                                                      : QStringLiteral("page-failed"));
                         if (!keepPage) {
                             page.release()->deleteLater();
                         }
                     });
    page->load(QUrl::fromLocalFile(pagePath));
    const int code = QGuiApplication::exec();
    page.reset();
    return code;
}
