// One Qt Quick window and nothing else: the floor of the client's memory and start.
#include "floor_window.h"

#include <QGuiApplication>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const auto window = norvane::bench::showFloorWindow();
    return QGuiApplication::exec();
}
