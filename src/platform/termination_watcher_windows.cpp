#include "platform/termination_watcher.h"

#include <QMetaObject>
#include <QPointer>
#include <windows.h>

namespace norvane::platform {

namespace {

QPointer<TerminationWatcher> watcher;

BOOL WINAPI onConsoleControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    if (watcher) {
        QMetaObject::invokeMethod(watcher.data(), &TerminationWatcher::terminationRequested,
                                  Qt::QueuedConnection);
    }
    return TRUE;
}

} // namespace

TerminationWatcher::TerminationWatcher(QObject* parent)
    : QObject(parent) {
    watcher = this;
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

TerminationWatcher::~TerminationWatcher() {
    SetConsoleCtrlHandler(onConsoleControl, FALSE);
}

} // namespace norvane::platform
