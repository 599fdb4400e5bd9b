// The allocator keeps at most two arenas once limited, however many threads allocate, and
// gives freed pages back; CPU renderers are told from hardware ones by name.
#include "platform/free_memory.h"
#include "platform/scene_graph_backend.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace norvane::platform;

namespace {

// The arenas glibc reports in malloc_info's <heap nr="..."> elements.
int arenaCount() {
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    malloc_info(0, stream);
    std::fclose(stream);
    const QString info = QString::fromUtf8(text, qsizetype(size));
    std::free(text);
    return int(info.count(QRegularExpression(QStringLiteral("<heap nr=\"\\d+\""))));
}

qint64 residentKb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return -1;
    }
    return statm.readAll().split(' ').value(1).toLongLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

class FreeMemoryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizer's allocator has no arenas of the C library's");
#endif
    }

    void busyThreadsShareTwoArenas() {
        // Threads that allocate at once, each holding its block until all have one.
        constexpr int threads = 8;
        std::vector<std::thread> workers;
        std::atomic<int> holding{0};
        for (int i = 0; i < threads; ++i) {
            workers.emplace_back([&holding] {
                void* block = std::malloc(4096);
                ++holding;
                while (holding.load() < threads) {
                    std::this_thread::yield();
                }
                std::free(block);
            });
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
        QVERIFY2(arenaCount() <= 2, qPrintable(QString::number(arenaCount())));
    }

    void freedPagesGoBack() {
        // Small blocks, all freed but the last, which holds the heap's top: the free space
        // below it stays resident until it is handed back.
        std::vector<void*> blocks;
        for (int i = 0; i < 40000; ++i) {
            blocks.push_back(std::malloc(1000));
            std::memset(blocks.back(), 1, 1000);
        }
        for (size_t i = 0; i + 1 < blocks.size(); ++i) {
            std::free(blocks[i]);
        }
        const qint64 before = residentKb();
        releaseFreeMemory();
        const qint64 after = residentKb();
        std::free(blocks.back());
        QVERIFY2(before - after > 20000,
                 qPrintable(
                     QStringLiteral("resident %1 kB before, %2 kB after").arg(before).arg(after)));
    }

    void cpuRenderersByName_data() {
        QTest::addColumn<QByteArray>("renderer");
        QTest::addColumn<bool>("software");
        QTest::newRow("llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
        QTest::newRow("softpipe") << QByteArray("softpipe") << true;
        QTest::newRow("swrast") << QByteArray("Mesa DRI swrast") << true;
        QTest::newRow("windows") << QByteArray("GDI Generic") << true;
        QTest::newRow("intel") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
        QTest::newRow("amd") << QByteArray("AMD Radeon RX 6600 (navi23, LLVM 15.0.6)") << false;
    }
    void cpuRenderersByName() {
        QFETCH(QByteArray, renderer);
        QFETCH(bool, software);
        QCOMPARE(isSoftwareRenderer(renderer), software);
    }
};

int main(int argc, char** argv) {
    // As the program does, before any thread.
    limitAllocatorArenas();
    FreeMemoryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "free_memory_test.moc"
