#include "platform/scene_graph_backend.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <memory>

namespace norvane::platform {

namespace {

const char* const choiceSetting = "NORVANE_SCENE_GRAPH";

// Variables by which the user names a backend of Qt Quick's.
bool userChoseBackend() {
    for (const char* name : {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND"}) {
        if (!qEnvironmentVariableIsEmpty(name)) {
            return true;
        }
    }
    return false;
}

// Mesa's own switch to the CPU renderer, read before any driver is asked.
bool softwareForced() {
    const QByteArray value = qgetenv("LIBGL_ALWAYS_SOFTWARE").trimmed().toLower();
    return !value.isEmpty() && value != "0" && value != "false";
}

// GL_RENDERER of the context windows will share, or empty where no OpenGL context can be
// made current. The web engine has the application create that context anyway, so asking
// it costs little more than an offscreen surface.
QByteArray openGlRenderer() {
    std::unique_ptr<QOpenGLContext> own;
    QOpenGLContext* context = QOpenGLContext::globalShareContext();
    if (context == nullptr || !context->isValid()) {
        own = std::make_unique<QOpenGLContext>();
        if (!own->create()) {
            return {};
        }
        context = own.get();
    }
    QOffscreenSurface surface;
    surface.setFormat(context->format());
    surface.create();
    if (!surface.isValid() || !context->makeCurrent(&surface)) {
        return {};
    }
    const auto* name = context->functions()->glGetString(GL_RENDERER);
    const QByteArray renderer =
        name == nullptr ? QByteArray() : QByteArray(reinterpret_cast<const char*>(name));
    context->doneCurrent();
    return renderer;
}

SceneGraphChoice useSoftware(QString reason) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return {true, std::move(reason)};
}

} // namespace

bool isSoftwareRenderer(const QByteArray& renderer) {
    const QByteArray name = renderer.toLower();
    for (const char* cpuRenderer :
         {"llvmpipe", "softpipe", "swrast", "software rasterizer", "gdi generic"}) {
        if (name.contains(cpuRenderer)) {
            return true;
        }
    }
    return false;
}

SceneGraphChoice chooseSceneGraphBackend() {
    if (userChoseBackend()) {
        return {false, QStringLiteral("the backend the environment names")};
    }
    const QByteArray asked = qgetenv(choiceSetting).trimmed().toLower();
    if (asked == "opengl") {
        return {false, QStringLiteral("OpenGL, as %1 asks").arg(QLatin1StringView(choiceSetting))};
    }
    if (asked == "software") {
        return useSoftware(QStringLiteral("as %1 asks").arg(QLatin1StringView(choiceSetting)));
    }
    // Windows on a display keep OpenGL unless asked: with the software scene graph, Qt
    // Quick's own file dialog (6.4) does not open in the narrow window.
    if (QGuiApplication::platformName() != u"offscreen") {
        return {false, QStringLiteral("windows on a display draw with OpenGL unless %1=software")
                           .arg(QLatin1StringView(choiceSetting))};
    }
    if (softwareForced()) {
        return useSoftware(QStringLiteral("OpenGL is drawn on the CPU (LIBGL_ALWAYS_SOFTWARE)"));
    }
    const QByteArray renderer = openGlRenderer();
    if (renderer.isEmpty()) {
        return useSoftware(QStringLiteral("no OpenGL"));
    }
    if (isSoftwareRenderer(renderer)) {
        return useSoftware(u"OpenGL is drawn on the CPU (" + QString::fromUtf8(renderer) + u')');
    }
    return {false, u"OpenGL on " + QString::fromUtf8(renderer)};
}

void sizeTextureAtlas() {
    for (const char* name : {"QSG_ATLAS_WIDTH", "QSG_ATLAS_HEIGHT"}) {
        if (qEnvironmentVariableIsEmpty(name)) {
            qputenv(name, "512");
        }
    }
}

} // namespace norvane::platform
