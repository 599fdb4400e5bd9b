#include "platform/program_restart.h"

#include <QProcess>

namespace norvane::platform {

bool restartAs(const QString& program, const QStringList& arguments, QString* error) {
    if (QProcess::startDetached(program, arguments)) {
        return true;
    }
    if (error) {
        *error = QStringLiteral("%1 could not be started").arg(program);
    }
    return false;
}

} // namespace norvane::platform
