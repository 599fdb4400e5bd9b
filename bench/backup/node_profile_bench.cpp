// How long a user waits for a backup or a restore: sealing and opening a node profile at
// the moderate cost (Argon2id, 3 passes over 256 MiB), which is all key derivation.
#include "feature/backup/node_profile_file.h"

#include <QDateTime>
#include <benchmark/benchmark.h>

namespace {

using namespace norvane;

NodeProfile profile() {
    NodeProfile profile;
    profile.principal =
        QStringLiteral("hiyll-42enm-5uazk-nycun-xlqf7-uzw3h-s4o6b-2g76r-zenbz-igccs-hqe");
    profile.createdAt = QDateTime::currentDateTimeUtc();
    profile.storeValues = {{QStringLiteral("principalId"), profile.principal},
                           {QStringLiteral("privKeySaved"), QString(64, u'k')}};
    for (int i = 0; i < 20; ++i) {
        profile.xCookies.append(QNetworkCookie("c" + QByteArray::number(i), QByteArray(300, 'c')));
    }
    return profile;
}

void sealAtModerateCost(benchmark::State& state) {
    const NodeProfile content = profile();
    for (auto _ : state) {
        benchmark::DoNotOptimize(nodeProfileFile::seal(content, QByteArrayLiteral("passphrase")));
    }
}
BENCHMARK(sealAtModerateCost)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

void openAtModerateCost(benchmark::State& state) {
    const QByteArray file = nodeProfileFile::seal(profile(), QByteArrayLiteral("passphrase"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(nodeProfileFile::open(file, QByteArrayLiteral("passphrase")));
    }
}
BENCHMARK(openAtModerateCost)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

} // namespace

BENCHMARK_MAIN();
