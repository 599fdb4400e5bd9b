#pragma once

class QThreadPool;

namespace norvane {

// A pool of one thread: work handed to it runs first in, first out, off the UI thread.
// Each caller keeps its own, and deletes it.
QThreadPool* newSerialWorker();

// The same, never released: the end of the application waits for the work asked of it, so
// none runs on while the process tears its globals down.
QThreadPool* newLastingSerialWorker();

} // namespace norvane
