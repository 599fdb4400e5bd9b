#include "evm/error.h"

namespace evm {

Error::Error(Kind kind, const QString& message)
    : std::runtime_error(message.toStdString())
    , m_kind(kind)
    , m_message(message) {}

} // namespace evm
