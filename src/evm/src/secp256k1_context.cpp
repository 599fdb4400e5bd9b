#include "secp256k1_context.h"

#include "secure_zero.h"

#include <QRandomGenerator>

#include <array>

namespace evm::detail {

namespace {

secp256k1_context* createContext() {
    secp256k1_context* context =
        secp256k1_context_create(SECP256K1_CONTEXT_SIGN | SECP256K1_CONTEXT_VERIFY);
    // Blinding protects the signing code against timing and power side channels.
    std::array<quint32, 8> seed{};
    QRandomGenerator::system()->fillRange(seed.data(), seed.size());
    [[maybe_unused]] const int randomized =
        secp256k1_context_randomize(context, reinterpret_cast<const unsigned char*>(seed.data()));
    secureZero(seed.data(), sizeof(seed));
    return context;
}

} // namespace

const secp256k1_context* secp256k1Context() {
    static secp256k1_context* const context = createContext();
    return context;
}

} // namespace evm::detail
