#include "core/network/http1/http1_syntax.h"

namespace norvane {

bool isHttpToken(QByteArrayView text) {
    if (text.isEmpty()) {
        return false;
    }
    for (const char c : text) {
        const bool alphanumeric =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric && !QByteArrayView("!#$%&'*+-.^_`|~").contains(c)) {
            return false;
        }
    }
    return true;
}

} // namespace norvane
