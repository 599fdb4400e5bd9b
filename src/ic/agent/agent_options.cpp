#include "ic/agent/agent_options.h"

namespace ic {

QByteArray mainnetRootKey() {
    return QByteArray::fromHex(
        "308182301d060d2b0601040182dc7c0503010201060c2b0601040182dc7c05030201036100814c0e6ec71f"
        "ab583b08bd81373c255c3c371b2e84863c98a4f1e08b74235d14fb5d9c0cd546d9685f913a0c0b2cc534"
        "1583bf4b4392e467db96d65b9bb4cb717112f8472e0d5a4d14505ffd7484b01291091c5f87b98883463f"
        "98091a0baaae");
}

} // namespace ic
