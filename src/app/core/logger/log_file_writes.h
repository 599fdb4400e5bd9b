#pragma once

#include <QByteArray>
#include <QString>

class QFile;

namespace norvane {

// The file writes of the local error log and the remote log spool. Each returns the
// failure, or an empty text.

// Replaces the file at `path` with `bytes`: a temporary file in the same folder, every
// write, the flush and the sync checked, renamed over the original, the folder synced.
// On failure the original stays as it was and the temporary file is removed.
QString replaceLogFile(const QString& path, const QByteArray& bytes);

// Writes all of `bytes` at the end of an open file and hands them to the operating system
// (they survive the process being killed); with `sync`, to the disk as well.
QString appendToLogFile(QFile& file, const QByteArray& bytes, bool sync);

} // namespace norvane
