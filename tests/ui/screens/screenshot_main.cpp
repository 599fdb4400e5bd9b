// Renders each screen of scenes/ (with the fake controllers) into a PNG:
//   ui_screenshots <output folder> [scene names...]
#include "test_support.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <cstdio>

namespace {

bool renderScene(const QString& scene, const QDir& output) {
    QQuickView view;
    TestSupport::prepareEngine(view.engine());
    view.setResizeMode(QQuickView::SizeViewToRootObject);
    view.setColor(Qt::black);
    view.setSource(QUrl::fromLocalFile(QStringLiteral(SCREENS_SCENES_DIR) + u'/' + scene +
                                       QStringLiteral(".qml")));
    if (view.status() != QQuickView::Ready) {
        for (const QQmlError& error : view.errors()) {
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        }
        return false;
    }
    view.show();
    if (!QTest::qWaitFor([&view] { return view.rootObject()->property("ready").toBool(); },
                         15000)) {
        std::fprintf(stderr, "%s: the scene did not get ready\n", qPrintable(scene));
        return false;
    }
    // Let transitions and fades finish.
    QTest::qWait(700);
    const QString file = output.filePath(scene + QStringLiteral(".png"));
    if (!view.grabWindow().save(file)) {
        std::fprintf(stderr, "%s: could not write %s\n", qPrintable(scene), qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    TestSupport::prepareProcess();
    TestSupport::registerTypes();

    QStringList arguments = QCoreApplication::arguments().mid(1);
    const QDir output(arguments.isEmpty() ? QStringLiteral("screenshots") : arguments.takeFirst());
    if (!QDir().mkpath(output.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(output.path()));
        return 1;
    }
    QStringList scenes = arguments;
    if (scenes.isEmpty()) {
        const QStringList files =
            QDir(QStringLiteral(SCREENS_SCENES_DIR))
                .entryList({QStringLiteral("*.qml")}, QDir::Files, QDir::Name);
        for (const QString& file : files) {
            if (file.front().isLower()) {
                scenes.append(file.chopped(4));
            }
        }
    }
    int failures = 0;
    for (const QString& scene : std::as_const(scenes)) {
        if (!renderScene(scene, output)) {
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
