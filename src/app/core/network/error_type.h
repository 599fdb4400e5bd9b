#pragma once

#include <QString>

namespace norvane {

// The kind of a NetworkError: a failure reported by the HTTP client, or anything else.
enum class ErrorType { server, unknown };

// "ErrorType.server", "ErrorType.unknown".
QString textForm(ErrorType type);

} // namespace norvane
