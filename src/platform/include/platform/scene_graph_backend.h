#pragma once

#include "platform/norvane_platform_export.h"

#include <QByteArray>
#include <QString>

namespace norvane::platform {

// What draws the windows' scene graph, and why.
struct SceneGraphChoice {
    bool software = false;
    QString reason;
};

// Whether an OpenGL renderer's name (GL_RENDERER) is one that draws on the CPU.
NORVANE_PLATFORM_EXPORT bool isSoftwareRenderer(const QByteArray& renderer);

// Picks Qt Quick's software scene graph where OpenGL is drawn on the CPU or missing: there
// the software scene graph starts sooner and costs less at rest than shaders compiled and
// run on the CPU. Left alone where the user chose a backend (QT_QUICK_BACKEND,
// QMLSCENE_DEVICE, QSG_RHI_BACKEND) or asked for OpenGL (NORVANE_SCENE_GRAPH=opengl);
// NORVANE_SCENE_GRAPH=software asks for the software one. Call once the application object
// exists and before any Quick window.
NORVANE_PLATFORM_EXPORT SceneGraphChoice chooseSceneGraphBackend();

// Sizes the scene graph's texture atlas to what the screens draw (their largest image is
// far smaller than the default of 2048 × 2048), unless the user sized it. Call before the
// application object exists.
NORVANE_PLATFORM_EXPORT void sizeTextureAtlas();

} // namespace norvane::platform
