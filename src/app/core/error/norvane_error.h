#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <stdexcept>

namespace norvane {

// Our error type: a message users can read and the stack trace captured where it
// was thrown.
class NorvaneError : public std::runtime_error {
public:
    explicit NorvaneError(const QString& message);

    QString message() const { return QString::fromUtf8(what()); }
    const QString& trace() const { return _trace; }

private:
    QString _trace;
};

// The text of the current call stack.
QString currentStackTrace();

// The error's text form, as users would read it.
QString errorText(const std::exception& error);
QString errorText(std::exception_ptr error);

// The trace of an error: where it was thrown for our own errors, otherwise where it
// was caught (the caller's stack).
QString errorTrace(const std::exception& error);

} // namespace norvane
