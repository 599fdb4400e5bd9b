// CPU per error appended to the local error log that already holds many records: the
// process's CPU time (the file worker's thread included) per append, each append waited
// for as Log::error's own step waits for it. The log is written afresh before each run.
//
//   error_log_bench [--benchmark_filter=...]   (works in a temporary folder of the current one)
#include "core/logger/error_logger.h"

#include "core/async/task.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace norvane;

namespace {

// About 240 bytes a record, as the client's own errors are.
QJsonObject record(int n) {
    QJsonObject object;
    object.insert(QStringLiteral("message"),
                  QStringLiteral("Failed to Get Reward History NetworkError: the server "
                                 "answered 502 Bad Gateway for "
                                 "https://api.example.invalid/rewards?page=%1")
                      .arg(n));
    object.insert(QStringLiteral("timestamp"), QStringLiteral("2026-12-01T10:20:30.123456"));
    object.insert(QStringLiteral("trace"),
                  QStringLiteral("#0 AccountDataLoader::load\n#1 HomeCubit::refresh\n#2 main"));
    return object;
}

bool writeLog(int records) {
    QJsonArray array;
    for (int n = 0; n < records; ++n) {
        array.append(record(n));
    }
    QCoro::waitFor(ErrorLogger::clearLogs());
    QDir().mkpath(QFileInfo(ErrorLogger::logFilePath()).absolutePath());
    QFile file(ErrorLogger::logFilePath());
    return file.open(QIODevice::WriteOnly) &&
           file.write(QJsonDocument(array).toJson(QJsonDocument::Compact)) > 0;
}

void appendToLogOf(benchmark::State& state) {
    if (!writeLog(static_cast<int>(state.range(0)))) {
        state.SkipWithError("cannot write the error log");
        return;
    }
    const QString trace = QStringLiteral("#0 ScrapeWorker::run\n#1 HomeCubit::onTask");
    int n = 0;
    for (auto _ : state) {
        QCoro::waitFor(ErrorLogger::logError(
            QStringLiteral("Scrape failed: the page did not load (%1)").arg(++n), trace));
    }
    state.counters["records_after"] =
        static_cast<double>(QCoro::waitFor(ErrorLogger::readLogs()).size());
}

// 60 errors into a log of 100,000 records (about 24 MB), as an old client's can be.
BENCHMARK(appendToLogOf)
    ->Arg(100000)
    ->Iterations(60)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// Many errors into logs of 1,000 and 10,000 records: the cost per append should not
// depend on the size.
BENCHMARK(appendToLogOf)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1000)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/error-log-bench-XXXXXX"));
    qputenv("HOME", folder.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    qputenv("NORVANE_POSTGRES_PASSWORD", "not-the-password");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
