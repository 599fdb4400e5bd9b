#pragma once

#include <QByteArrayView>
#include <QFileDevice>
#include <QString>
#include <optional>

// The OS steps of a file replacement. Each gives true, or false with `error` set to the
// system's description of the failure.
namespace norvane::platform::replacement {

inline constexpr qintptr noHandle = -1;

// Creates `path`, which must not exist yet, for writing.
bool createNew(const QString& path, std::optional<QFileDevice::Permissions> permissions,
               qintptr& handle, QString& error);
bool writeAll(qintptr handle, QByteArrayView bytes, QString& error);
// Flushes the content to the disk and closes the handle (closed even on failure).
bool syncAndClose(qintptr handle, QString& error);
void closeQuietly(qintptr handle);
// Renames `from` over `to` and makes the rename durable.
bool renameOver(const QString& from, const QString& to, QString& error);
void removeQuietly(const QString& path);

} // namespace norvane::platform::replacement
