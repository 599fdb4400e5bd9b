#pragma once

#include <QtGlobal>

namespace norvane::bench {

// VmRSS of a process in kB, 0 when unreadable.
qint64 residentKb(qint64 pid);

// The resident memory of a process's descendants (the browser's processes), in kB.
qint64 childrenResidentKb(qint64 root);

} // namespace norvane::bench
