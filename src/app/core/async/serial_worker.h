#pragma once

class QThreadPool;

namespace norvane {

// A pool of one thread that is never released: work handed to it runs first in, first
// out, off the UI thread. Each caller keeps its own.
QThreadPool* newSerialWorker();

} // namespace norvane
