#pragma once

#include <QByteArray>
#include <QString>

class QFile;

namespace norvane {

// The file writes of the local error log and the remote log spool. Each returns the
// failure, or an empty text.

// Replaces the file at `path` with `bytes` as platform::replaceFile does, making its
// folder first: on failure the original stays as it was.
QString replaceLogFile(const QString& path, const QByteArray& bytes);

// Writes all of `bytes` at the end of an open file and hands them to the operating system
// (they survive the process being killed); with `sync`, to the disk as well. On failure the
// file (opened unbuffered) is cut back to where it ended.
QString appendToLogFile(QFile& file, const QByteArray& bytes, bool sync);

} // namespace norvane
