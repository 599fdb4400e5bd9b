// The speed-test service's server list, as the client reads the answer.
#include "core/network/response_decoding.h"
#include "feature/home/data/entities/speed_test_server.h"
#include "feature/home/data/speed_test/download_speed_test.h"

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const auto servers = norvane::ServerUtil::fromJsonList(norvane::decodeJsonBody(bytes));
        for (const auto& server : servers) {
            (void)norvane::DownloadSpeedTest::testFileUrls(server.url);
        }
    } catch (const std::exception&) {
    }
    return 0;
}
