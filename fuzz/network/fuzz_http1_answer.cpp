// An HTTP/1 answer as a server's connection delivers it: the first byte chooses where the
// bytes are split into two reads, then the connection ends.
#include "core/network/http1/http1_response_parser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1),
                               static_cast<qsizetype>(size - 1));
    const qsizetype split = bytes.isEmpty() ? 0 : data[0] % (bytes.size() + 1);
    norvane::Http1ResponseParser parser(data[0] & 0x80, {4096, 20, 65536});
    parser.feed(bytes.first(split));
    parser.feed(bytes.sliced(split));
    if (parser.finish() == norvane::Http1ResponseParser::Status::complete) {
        (void)parser.header("Content-Type");
        (void)parser.connectionReusable();
    }
    return 0;
}
