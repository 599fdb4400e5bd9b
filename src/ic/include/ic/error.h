#pragma once

#include <QString>

#include <stdexcept>

namespace ic {

// What went wrong, for callers that react differently to different failures.
enum class ErrorKind {
    InvalidInput,   // malformed text, hex, key or argument given by the caller
    Decode,         // malformed CBOR, Candid or JSON received from outside
    Encode,         // a value that does not fit its declared type
    Crypto,         // a key or signature operation failed
    Transport,      // the network request itself failed
    Http,           // the replica answered with an unexpected HTTP status
    Reject,         // the call was rejected (see RejectError)
    Certificate,    // a certificate failed verification
    Timeout,        // no reply within the time bound
    MethodNotFound, // the service description has no such method
};

// The error type of the library: a message as users would read it, and its kind.
class Error : public std::runtime_error {
public:
    Error(ErrorKind kind, const QString& message);

    ErrorKind kind() const noexcept { return m_kind; }
    QString message() const;

private:
    ErrorKind m_kind;
};

} // namespace ic
