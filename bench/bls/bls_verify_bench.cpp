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

// Five more valid keys (in G2, but not the signer's): cycling through them defeats the
// verifier's cache of recent keys, so every call decodes, checks and prepares its key.
const std::vector<std::vector<std::uint8_t>> kOtherKeys{
    fromHex(
        "9661e1711724295f20879610cc9928f89dff8ac7c93598479b9ff0c0d03434c54b2ffdad382b3dbe3e50d5e8bd"
        "6e4282048af7b2968a8beb72fae2d7e23f16296973b2c242bb02c949a516aa3c1715b30d783c2d10a04bba7412"
        "e050e7cbaba3"),
    fromHex(
        "a9ca50901257b8434999bf0a3f964e6f068154d0711269dc005b42767a9f4df8a25904f4e3c7fc6c2e361a365b"
        "9a681300c94ebc40bbd1ff6da3b8d1d23d2bc72d31cfaca28953327f662dcfd25376b067f6dda0c6e43f098105"
        "58274d3592c9"),
    fromHex(
        "abb9a87c885d1fd89781fae80fa12f4407f7245fd104117a60253ba8eff76e55d7f52f479d408944ce6f25bd75"
        "8c25c3196864ac966132c8c71e368b68147afbf1de0cb8d677ad26c9becaa039ad8ad1a5d2a2f4995afa483d8c"
        "93d95b0bef9e"),
    fromHex(
        "b80dfadf77442dff534f1bc2ecd28ed0a93410b6b801e8df3ca57d620e48cc038bbfdffb84a7bce5c70adae763"
        "79cb49109b212eaeb24374f598f5046b7d1c9518eb5b4caebbe420402726100413380c413c29e04837f8e14f11"
        "5b8cb7e4a208"),
    fromHex(
        "934ea3d6f5452ca06496c57bd411f48fc1f49889d77847fe508b10a2927b50ac44f428d5c1b4ef396582b9b540"
        "b4182c0f77fc2f2e9a4b82df9dcdca3db0f57bffb731fb86441910364de2035261acf273bd6dc9efbcfc3c52d1"
        "7f9bd7520e71")};

// The common case for certificates: the same key again (decoded and prepared once).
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

// A key not seen recently: the whole check, including the key's decompression, subgroup
// check and Miller lines. The result is false (wrong key) after the same work.
void verifySignatureWithNewKey(benchmark::State& state) {
    std::size_t next = 0;
    for (auto _ : state) {
        const bool valid = ic::bls::verifySignature(kOtherKeys[next], kMessage, kSignature);
        next = (next + 1) % kOtherKeys.size();
        benchmark::DoNotOptimize(valid);
    }
}
BENCHMARK(verifySignatureWithNewKey)->Unit(benchmark::kMicrosecond);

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
