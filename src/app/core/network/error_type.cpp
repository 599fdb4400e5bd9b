#include "core/network/error_type.h"

namespace norvane {

QString textForm(ErrorType type) {
    switch (type) {
    case ErrorType::server:
        return QStringLiteral("ErrorType.server");
    case ErrorType::unknown:
        break;
    }
    return QStringLiteral("ErrorType.unknown");
}

} // namespace norvane
