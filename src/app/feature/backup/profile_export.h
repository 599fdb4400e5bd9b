#pragma once

#include "core/async/task.h"
#include "feature/control/control_answer.h"

#include <QByteArray>
#include <QString>

namespace norvane {

// A backup's passphrase is at least this long: a guesser's work grows with its length.
constexpr qsizetype minimumBackupPassphrase = 8;

// Backs this node up into the new file `file` (never replacing one), readable by its
// owner alone: the store's identity and X account, and the X cookies the browser profile
// holds now. The answer names the file, the principal and the number of X cookies, or
// says why there is no backup. The key derivation and the writing run off the UI thread.
QCoro::Task<ControlAnswer> exportNodeProfile(QString file, QByteArray passphrase);

} // namespace norvane
