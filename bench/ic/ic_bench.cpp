// Candid decoding of a reward history, request id and signature of a large call, and
// whole-certificate verification through a subnet delegation.
#include "agent/request_envelope.h"
#include "ic/agent/request_id.h"
#include "ic/candid/decoder.h"
#include "ic/candid/encoder.h"
#include "ic/candid/fields_method.h"
#include "ic/certificate/certificate_verifier.h"
#include "ic/identity/ed25519_identity.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

using namespace ic;

namespace {

QByteArray rewardHistoryReply(int rows) {
    candid::Vector history;
    for (int i = 0; i < rows; ++i) {
        history.push_back(candid::Record{
            {QStringLiteral("completeAt"), BigInt(BigInt(1718000000000000000) + i)},
            {QStringLiteral("reward"), 2.5},
            {QStringLiteral("assignedAt"), BigInt(1717999990000000000)},
            {QStringLiteral("jobType"), u"TWITTER_POST"},
            {QStringLiteral("jobID"), QStringLiteral("job-%1").arg(i)},
            {QStringLiteral("user_principal_id"),
             u"e73il-iz5tp-nkgt7-idxyw-ngkah-47bpv-qdase-pzde6-g6vwc-a3eql-jae"},
            {QStringLiteral("state"), u"completed"},
            {QStringLiteral("target"), u"https://x.com/someone/status/1234567890"},
        });
    }
    const auto& service = candid::fieldsMethodService();
    return candid::encodeArguments(service.types(),
                                   service.findMethod(u"getUserRewardHistory")->results,
                                   {candid::Value::variant(QStringLiteral("ok"), history)});
}

void candidDecodeRewardHistory(benchmark::State& state) {
    const QByteArray reply = rewardHistoryReply(static_cast<int>(state.range(0)));
    const auto& service = candid::fieldsMethodService();
    const auto& results = service.findMethod(u"getUserRewardHistory")->results;
    for (auto _ : state) {
        auto values = candid::decodeArguments(reply, service.types(), results);
        benchmark::DoNotOptimize(values);
    }
    state.SetBytesProcessed(state.iterations() * reply.size());
}
BENCHMARK(candidDecodeRewardHistory)->Arg(1000)->Unit(benchmark::kMillisecond);

void requestIdAndSignature(benchmark::State& state) {
    const auto identity = Ed25519Identity::fromSeed(QByteArray(32, '\x07'));
    const QByteArray arg(static_cast<qsizetype>(state.range(0)), 'x');
    const auto canister = Principal::fromText(u"be2us-64aaa-aaaaa-qaabq-cai");
    for (auto _ : state) {
        const cbor::Value content =
            detail::callContent(canister, QStringLiteral("uploadFile"), arg, identity.principal(),
                                1718000000000000000u, QByteArray(16, '\x01'));
        const QByteArray id = requestIdOf(content);
        QByteArray signature = identity.sign(QByteArray(QByteArray("\x0Aic-request") + id));
        benchmark::DoNotOptimize(signature);
    }
}
BENCHMARK(requestIdAndSignature)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void signedEnvelope(benchmark::State& state) {
    const auto identity = Ed25519Identity::fromSeed(QByteArray(32, '\x07'));
    const QByteArray arg(static_cast<qsizetype>(state.range(0)), 'x');
    const auto canister = Principal::fromText(u"be2us-64aaa-aaaaa-qaabq-cai");
    for (auto _ : state) {
        const cbor::Value content =
            detail::callContent(canister, QStringLiteral("uploadFile"), arg, identity.principal(),
                                1718000000000000000u, QByteArray(16, '\x01'));
        auto request = detail::signRequest(content, identity);
        benchmark::DoNotOptimize(request);
    }
}
BENCHMARK(signedEnvelope)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

QJsonObject certificateFixture() {
    QFile file(QStringLiteral(IC_BENCH_FIXTURES "/certificates.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

void verifyCertificateWith(benchmark::State& state, const char* name) {
    const QJsonObject fixture = certificateFixture();
    const QByteArray encoded = QByteArray::fromHex(
        fixture.value(u"certificates").toObject().value(QLatin1String(name)).toString().toLatin1());
    CertificateCheck check;
    check.rootKey = QByteArray::fromHex(fixture.value(u"rootKey").toString().toLatin1());
    check.effectiveCanisterId = Principal::fromText(u"bkyz2-fmaaa-aaaaa-qaaaq-cai");
    check.nowMilliseconds = 1718000000000;
    for (auto _ : state) {
        const Certificate certificate = Certificate::fromCbor(encoded);
        verifyCertificate(certificate, check);
        benchmark::DoNotOptimize(certificate);
    }
}

void certificateDirect(benchmark::State& state) {
    verifyCertificateWith(state, "direct");
}
BENCHMARK(certificateDirect)->Unit(benchmark::kMillisecond);

void certificateWithSubnetDelegation(benchmark::State& state) {
    verifyCertificateWith(state, "delegated");
}
BENCHMARK(certificateWithSubnetDelegation)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
