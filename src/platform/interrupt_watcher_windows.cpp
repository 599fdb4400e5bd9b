#include "platform/interrupt_watcher.h"

#include <QMetaObject>
#include <QPointer>
#include <windows.h>

namespace norvane::platform {

namespace {

QPointer<InterruptWatcher> watcher;

BOOL WINAPI onConsoleControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    if (watcher) {
        QMetaObject::invokeMethod(watcher.data(), &InterruptWatcher::interrupted,
                                  Qt::QueuedConnection);
    }
    return TRUE;
}

} // namespace

InterruptWatcher::InterruptWatcher(QObject* parent)
    : QObject(parent) {
    watcher = this;
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

InterruptWatcher::~InterruptWatcher() {
    SetConsoleCtrlHandler(onConsoleControl, FALSE);
}

} // namespace norvane::platform
