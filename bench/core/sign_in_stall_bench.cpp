// Measures how long the event loop of the UI thread is kept from running while the
// session controller works over a real store file: start-up restore, device sign-in
// (five store writes), X account stored, restore with a whole session, and logout.
// A 1 ms probe timer records the longest gap between its ticks in each phase.
//
//   sign_in_stall_bench [rounds=20] [folder=a temporary folder under the current one]
//
// The store's key comes from a key file unless NORVANE_STORE_KEY_BACKEND says otherwise.
#include "core/overlay/loading_overlay.h"
#include "core/storage/encrypted_file_store.h"
#include "core/storage/secure_storage.h"
#include "feature/app/data/datasources/auth_local_data_source.h"
#include "feature/app/data/repositories/auth_repository_impl.h"
#include "feature/app/presentation/cubit/app_cubit.h"
#include "feature/app/services/internet_identity_service.h"

#include "core/async/task.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

using namespace norvane;

namespace {

// The longest time between two turns of the event loop since the last reset.
class StallProbe {
public:
    StallProbe() {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, [this] { tick(); });
        _clock.start();
        _timer.start();
    }
    void reset() {
        tick();
        _longest = 0;
    }
    qint64 longestMicroseconds() {
        tick();
        return _longest;
    }

private:
    void tick() {
        const qint64 now = _clock.nsecsElapsed() / 1000;
        _longest = std::max(_longest, now - _last);
        _last = now;
    }

    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _longest = 0;
};

TwitterEntity account() {
    return {QStringLiteral("token"), QStringLiteral("secret"), 42,
            QStringLiteral("Ada"),   QStringLiteral("ada"),    QString()};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    qputenv("NORVANE_POSTGRES_PASSWORD", "not-the-password");
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20;
    QTemporaryDir folder(argc > 2 ? QString::fromLocal8Bit(argv[2]) + u"/stall-XXXXXX"
                                  : QDir::currentPath() + u"/stall-XXXXXX");
    qputenv("HOME", folder.path().toUtf8());

    std::map<std::string, qint64> worst;
    std::map<std::string, qint64> total;
    StallProbe probe;
    LoadingOverlay overlay;
    for (int round = 0; round < rounds; ++round) {
        // Each round is a client start over the store the previous round left.
        EncryptedFileStore store(folder.path() + u"/store.bin",
                                 MasterKeyProvider(folder.path() + u"/store.key",
                                                   MasterKeyProvider::backendFromEnvironment()));
        AuthLocalDataSource local{SecureStorage(store)};
        InternetIdentityService identity(&local);
        AuthRepositoryImpl repository(nullptr, &identity, &local);
        AppCubit cubit(&repository, &local, &identity, &overlay);

        const auto measure = [&](const char* phase, auto run) {
            probe.reset();
            run();
            const qint64 stall = probe.longestMicroseconds();
            worst[phase] = std::max(worst[phase], stall);
            total[phase] += stall;
        };
        measure("restore (no session)", [&] { QCoro::waitFor(cubit.onStart()); });
        measure("device sign-in", [&] { QCoro::waitFor(cubit.internetIdentityLogin()); });
        measure("X account stored", [&] {
            AuthSessionDto session{account(), cubit.state().iid};
            QCoro::waitFor(repository.setAuthSession(std::move(session)));
        });
        measure("restore (whole session)", [&] { QCoro::waitFor(cubit.onStart()); });
        measure("logout", [&] { QCoro::waitFor(cubit.onLogout()); });
    }
    std::printf("%-26s %12s %12s   (%d rounds, store in %s)\n", "phase", "worst ms", "mean ms",
                rounds, qUtf8Printable(folder.path()));
    for (const auto& [phase, stall] : worst) {
        std::printf("%-26s %12.2f %12.2f\n", phase.c_str(), stall / 1000.0,
                    total[phase] / 1000.0 / rounds);
    }
    return 0;
}
