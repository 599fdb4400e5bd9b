// Memory and CPU of a running program and the processes it started (the web engine's).
//
//   tree_usage <pid> [seconds=300] [interval=10]
//
// Every interval it prints the proportional set size (PSS) of the program, of its
// descendants and of both together; at the end, the CPU time the whole tree used over the
// window as a share of one core, and the PSS range. Run as root, it also prints the
// standalone PSS: each page split only among the tree's processes.
#include "process_usage.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QString>
#include <QThread>
#include <algorithm>
#include <cstdio>

using namespace norvane::bench;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("tree_usage <pid> [seconds=300] [interval=10]\n", stderr);
        return 2;
    }
    const qint64 root = QString::fromLocal8Bit(argv[1]).toLongLong();
    const double seconds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toDouble() : 300;
    const double interval = argc > 3 ? QString::fromLocal8Bit(argv[3]).toDouble() : 10;
    if (root <= 0 || !QFileInfo::exists(QStringLiteral("/proc/%1").arg(root))) {
        std::fprintf(stderr, "no process %s\n", argv[1]);
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    const TreeCpu cpu(root);
    qint64 least = -1;
    qint64 most = 0;
    for (;;) {
        const TreeMemory memory = treeMemory(root);
        least = least < 0 ? memory.totalKb() : std::min(least, memory.totalKb());
        most = std::max(most, memory.totalKb());
        std::printf("%7.0f s  program %6.1f MB  web engine %6.1f MB (%d processes)  total %6.1f "
                    "MB  standalone %s\n",
                    double(clock.elapsed()) / 1000, double(memory.programKb) / 1024,
                    double(memory.othersKb) / 1024, memory.others, double(memory.totalKb()) / 1024,
                    qPrintable(standaloneText(memory)));
        std::fflush(stdout);
        if (double(clock.elapsed()) / 1000 >= seconds) {
            break;
        }
        QThread::msleep(static_cast<unsigned long>(interval * 1000));
    }
    std::printf("CPU over %.0f s: %.2f %% of one core\n", double(clock.elapsed()) / 1000,
                cpu.percentOfOneCore());
    std::printf("PSS total: min %.1f MB, max %.1f MB\n", double(least) / 1024, double(most) / 1024);
    return 0;
}
