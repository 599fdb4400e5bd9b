// Costs of the steps of one recording: encoding the call, signing the transaction, and
// reading the answers.
#include <evm/abi_codec.h>
#include <evm/address.h>
#include <evm/keccak.h>
#include <evm/legacy_transaction.h>
#include <evm/private_key.h>
#include <evm/rlp_item.h>
#include <evm/signed_transaction.h>

#include <benchmark/benchmark.h>

namespace {

const evm::PrivateKey& fundingKey() {
    static const evm::PrivateKey key = evm::PrivateKey::fromHex(
        QStringLiteral("ac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80"));
    return key;
}

QByteArray storeCall(qsizetype textSize) {
    const QList<evm::AbiType> types = {evm::AbiType::parse(u"string"),
                                       evm::AbiType::parse(u"string")};
    return QByteArray::fromHex("12345678") +
           evm::encodeAbi(types,
                          {QString(textSize, u'x'), QStringLiteral("TWITTER_SCRAPE_RESULT")});
}

evm::LegacyTransaction transactionWith(QByteArray data) {
    evm::LegacyTransaction transaction;
    transaction.nonce = 42;
    transaction.gasPrice = 50'000'000'000ULL;
    transaction.gasLimit = 300'000;
    transaction.to = fundingKey().address();
    transaction.data = std::move(data);
    return transaction;
}

void keccakOfText(benchmark::State& state) {
    const QByteArray text(state.range(0), 'x');
    for (auto _ : state) {
        benchmark::DoNotOptimize(evm::keccak256(text));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(keccakOfText)->Arg(1024)->Arg(64 * 1024);

void encodeStoreCall(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(storeCall(state.range(0)));
    }
}
BENCHMARK(encodeStoreCall)->Arg(1024)->Arg(64 * 1024);

void signTransaction(benchmark::State& state) {
    const evm::LegacyTransaction transaction = transactionWith(storeCall(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(transaction.sign(fundingKey(), 10143).raw());
    }
}
BENCHMARK(signTransaction)->Arg(1024)->Arg(64 * 1024);

void decodeAndRecoverTransaction(benchmark::State& state) {
    const QByteArray raw = transactionWith(storeCall(1024)).sign(fundingKey(), 10143).raw();
    for (auto _ : state) {
        benchmark::DoNotOptimize(evm::SignedTransaction::decode(raw).sender());
    }
}
BENCHMARK(decodeAndRecoverTransaction);

void decodeAddressList(benchmark::State& state) {
    QList<evm::Address> addresses;
    for (int i = 0; i < state.range(0); ++i) {
        addresses.append(evm::Address::fromBytes(evm::keccak256(QByteArray::number(i)).last(20)));
    }
    const QList<evm::AbiType> types = {evm::AbiType::parse(u"address[]")};
    const QByteArray data = evm::encodeAbi(types, {evm::AbiValue::addressList(addresses)});
    for (auto _ : state) {
        benchmark::DoNotOptimize(evm::decodeAbi(types, data));
    }
}
BENCHMARK(decodeAddressList)->Arg(1)->Arg(100);

void parseChecksumAddress(benchmark::State& state) {
    const QString text = QStringLiteral("0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed");
    for (auto _ : state) {
        benchmark::DoNotOptimize(evm::Address::fromHex(text));
    }
}
BENCHMARK(parseChecksumAddress);

} // namespace

BENCHMARK_MAIN();
