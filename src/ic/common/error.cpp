#include "ic/error.h"

namespace ic {

Error::Error(ErrorKind kind, const QString& message)
    : std::runtime_error(message.toStdString())
    , m_kind(kind) {}

QString Error::message() const {
    return QString::fromUtf8(what());
}

} // namespace ic
