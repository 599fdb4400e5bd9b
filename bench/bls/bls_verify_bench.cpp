// Cost of one IC certificate signature check and of its parts.
#include "ic/bls/bls12_381.h"
#include "ic/bls/hash_to_g1.h"
#include "ic/bls/pairing.h"
#include "ic/bls/point_encoding.h"
#include "ic/bls/subgroup_check.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

std::vector<std::uint8_t> fromHex(std::string_view hex) {
    std::vector<std::uint8_t> out;
    auto nibble = [](char c) {
        return c <= '9' ? c - '0' : c - 'a' + 10;
    };
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    }
    return out;
}

// A state-root signature made by @noble/curves (same as the unit test fixture).
const std::vector<std::uint8_t> kPublicKey = fromHex(
    "b90fc5f53953dbfb92b60c88aeed463ba50f4eee06b181ebbb7e037e9d5e091fcd7e7eb2feccade79318c5c0c8"
    "7257850d7dc9d000862ae101827be6315768f9c986e58b68a8188c2d0c8711dba7fd0bd828bd8b08ee8872a8d4"
    "42faea80f8be");
const std::vector<std::uint8_t> kMessage = fromHex(
    "0d69632d73746174652d726f6f74c99bae315653dda3397e0fe65bf2ec03cdaf95bd93d046db2db5b8ebbea271"
    "aa");
const std::vector<std::uint8_t> kSignature = fromHex(
    "8f6dc7fe51a0b2ef04858d84665341e40aab15227e6cb6abc7e769678da21f52a9b51ad08e6d46ce4ed978c4db"
    "f84697");

void verifySignature(benchmark::State& state) {
    for (auto _ : state) {
        const bool valid = ic::bls::verifySignature(kPublicKey, kMessage, kSignature);
        if (!valid) {
            state.SkipWithError("fixture signature did not verify");
            break;
        }
        benchmark::DoNotOptimize(valid);
    }
}
BENCHMARK(verifySignature)->Unit(benchmark::kMicrosecond);

void decodeSignatureAndCheckSubgroup(benchmark::State& state) {
    for (auto _ : state) {
        const auto point = ic::bls::encoding::decodeG1(kSignature);
        benchmark::DoNotOptimize(ic::bls::isInG1(*point));
    }
}
BENCHMARK(decodeSignatureAndCheckSubgroup)->Unit(benchmark::kMicrosecond);

void decodeKeyAndCheckSubgroup(benchmark::State& state) {
    for (auto _ : state) {
        const auto point = ic::bls::encoding::decodeG2(kPublicKey);
        benchmark::DoNotOptimize(ic::bls::isInG2(*point));
    }
}
BENCHMARK(decodeKeyAndCheckSubgroup)->Unit(benchmark::kMicrosecond);

void hashToG1(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ic::bls::hashToG1(kMessage, ic::bls::kIcSignatureDst));
    }
}
BENCHMARK(hashToG1)->Unit(benchmark::kMicrosecond);

void pairingProductOfTwo(benchmark::State& state) {
    const auto signature = *ic::bls::encoding::decodeG1(kSignature);
    const auto key = *ic::bls::encoding::decodeG2(kPublicKey);
    const auto hashed = *ic::bls::hashToG1(kMessage, ic::bls::kIcSignatureDst);
    const std::array<ic::bls::PairingInput, 2> pairs{{
        {signature, ic::bls::g2Generator().negated()},
        {hashed, key},
    }};
    for (auto _ : state) {
        const ic::bls::Fp12 f = ic::bls::millerLoop(pairs);
        benchmark::DoNotOptimize(ic::bls::finalExponentiation(f));
    }
}
BENCHMARK(pairingProductOfTwo)->Unit(benchmark::kMicrosecond);

void millerLoopOfTwo(benchmark::State& state) {
    const std::array<ic::bls::PairingInput, 2> pairs{{
        {ic::bls::g1Generator(), ic::bls::g2Generator()},
        {ic::bls::g1Generator(), ic::bls::g2Generator().negated()},
    }};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ic::bls::millerLoop(pairs));
    }
}
BENCHMARK(millerLoopOfTwo)->Unit(benchmark::kMicrosecond);

void fieldMultiplication(benchmark::State& state) {
    ic::bls::Fp a = ic::bls::g1Generator().x;
    const ic::bls::Fp b = ic::bls::g1Generator().y;
    for (auto _ : state) {
        a = a * b;
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(fieldMultiplication);

void fieldInversion(benchmark::State& state) {
    ic::bls::Fp a = ic::bls::g1Generator().x;
    for (auto _ : state) {
        a = a.inverse();
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(fieldInversion)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
