#include "host_trace.h"

#include <QCryptographicHash>
#include <QFile>

namespace norvane::host {

HostTrace::HostTrace()
    : _path(qEnvironmentVariable("NORVANE_HOST_TRACE")) {}

void HostTrace::record(const QString& event) const {
    if (_path.isEmpty()) {
        return;
    }
    QFile file(_path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        file.write(event.toUtf8() + '\n');
    }
}

QString HostTrace::digest(const QString& link) {
    return QString::fromLatin1(
        QCryptographicHash::hash(link.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace norvane::host
