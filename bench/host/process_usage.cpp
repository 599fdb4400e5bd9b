/*
 * Measures the memory and CPU use of a process and its descendants by reading Linux's /proc. The
 * tree is walked anew for each measurement, and the per-process figures are then summed, with the
 * root kept apart from the rest where memory is split. Memory comes two ways: the kernel's own PSS
 * and private totals, and a second PSS worked out here from page frame numbers, which shares pages
 * among the measured processes alone. CPU use is the difference between tick counts taken when a
 * TreeCpu is built and when its percentage is asked for. Processes may end at any moment, so an
 * unreadable /proc file counts as empty or zero rather than as an error.
 */
#include "process_usage.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringBuilder>
#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <initializer_list>
#include <optional>
#include <unistd.h>
#include <vector>

namespace norvane::bench {

namespace {

// The fields of /proc/<pid>/stat after the command's name (which may hold spaces), so
// that field 3 of proc(5) (the state) is at index 0.
QList<QByteArray> statFields(qint64 pid) {
    QFile stat(u"/proc/" % QString::number(pid) % u"/stat");
    if (!stat.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray text = stat.readAll();
    // The last parenthesis is sought because the name itself may contain one; the 2 skips it and
    // the space after it.
    const qsizetype nameEnd = text.lastIndexOf(')');
    return nameEnd < 0 ? QList<QByteArray>{} : text.mid(nameEnd + 2).split(' ');
}

qint64 cpuTicks(qint64 pid) {
    // Index is field number less 3, so fields 14 and 15 sit at 11 and 12. A process that has gone
    // gives no fields and counts as 0 ticks.
    const QList<QByteArray> fields = statFields(pid);
    // utime and stime: fields 14 and 15.
    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : 0;
}

qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

// Reads every process's parent once, then collects descendants breadth first. The root is the
// first member even if it has no entry in /proc; treeMemory relies on that position.
QList<qint64> processTree(qint64 root) {
    QMultiMap<qint64, qint64> childrenOf;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        const QList<QByteArray> fields = isPid ? statFields(pid) : QList<QByteArray>{};
        // Index 1 is field 4, the parent's id.
        if (fields.size() > 1) {
            childrenOf.insert(fields.at(1).toLongLong(), pid);
        }
    }
    QList<qint64> members{root};
    // The list grows while it is walked, so the size must be read again on each pass and members
    // reached by index, not by iterator.
    for (qsizetype next = 0; next < members.size(); ++next) {
        members.append(childrenOf.values(members.at(next)));
    }
    return members;
}

namespace {

// The kB of the /proc/<pid>/smaps_rollup fields whose names start with one of `names`.
qint64 rollupKb(qint64 pid, std::initializer_list<const char*> names) {
    QFile rollup(u"/proc/" % QString::number(pid) % u"/smaps_rollup");
    if (!rollup.open(QIODevice::ReadOnly)) {
        return 0;
    }
    qint64 total = 0;
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        for (const char* name : names) {
            // The whole name up to the colon must match, so "Pss" does not also add lines such as
            // "Pss_Anon", which would count the same pages twice.
            if (colon > 0 && line.left(colon) == name) {
                // A line such as "Pss:    1234 kB" yields 1234.
                total += line.mid(colon + 1).trimmed().split(' ').first().toLongLong();
            }
        }
    }
    return total;
}

qint64 privateKb(qint64 pid) {
    return rollupKb(pid, {"Private_Clean", "Private_Dirty"});
}

} // namespace

// The kernel divides each shared page by its mappings across the whole system, so processes
// outside the tree lower this figure.
qint64 pssKb(qint64 pid) {
    return rollupKb(pid, {"Pss"});
}

namespace {

// A page's entry in /proc/<pid>/pagemap: bit 63 present, bits 0-54 the frame number.
constexpr quint64 pagePresent = quint64(1) << 63;
constexpr quint64 frameMask = (quint64(1) << 55) - 1;

// Byte addresses; end is exclusive.
struct Region {
    quint64 start = 0;
    quint64 end = 0;
};

// The regions of a process that hold resident pages, from /proc/<pid>/smaps: reserved
// address space (the web engine reserves terabytes) is skipped without reading its map.
QList<Region> residentRegions(qint64 pid) {
    QFile smaps(u"/proc/" % QString::number(pid) % u"/smaps");
    if (!smaps.open(QIODevice::ReadOnly)) {
        return {};
    }
    QList<Region> regions;
    std::optional<Region> current;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        // A region's header starts with a hexadecimal range such as "1000-3000 r-xp", while a
        // field's first word ends in a colon. The colon test keeps field lines from being taken as
        // headers.
        if (dash > 0 && space > dash && !line.left(space).contains(':')) {
            current = Region{line.left(dash).toULongLong(nullptr, 16),
                             line.mid(dash + 1, space - dash - 1).toULongLong(nullptr, 16)};
        } else if (current && line.startsWith("Rss:")) {
            if (line.mid(4).trimmed().split(' ').first().toLongLong() > 0) {
                regions.append(*current);
            }
            // The region is settled once its Rss line is read; later field lines are passed over
            // until the next header.
            current.reset();
        }
    }
    return regions;
}

// The frame numbers of a process's resident pages, one per mapping of a page; nothing
// where the process is gone, and zeros where frame numbers are hidden (not root).
std::vector<quint64> residentFrames(qint64 pid) {
    std::vector<quint64> frames;
    const QByteArray path = (u"/proc/" % QString::number(pid) % u"/pagemap").toLocal8Bit();
    const int map = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (map < 0) {
        return frames;
    }
    const quint64 pageSize = quint64(sysconf(_SC_PAGESIZE));
    std::vector<quint64> entries(4096);
    for (const Region& region : residentRegions(pid)) {
        for (quint64 page = region.start / pageSize; page < region.end / pageSize;) {
            // At most 4096 entries are read at once, cut short at the region's end.
            const quint64 count = std::min<quint64>(entries.size(), region.end / pageSize - page);
            // The map holds one 8-byte entry per virtual page, so with 4096-byte pages address
            // 0x5000 is page 5, at offset 40.
            const ssize_t got =
                pread(map, entries.data(), count * sizeof(quint64), off_t(page * sizeof(quint64)));
            // Without this a failed or empty read would never advance the page and the loop would
            // not end. The next region is still tried.
            if (got <= 0) {
                break;
            }
            const quint64 read = quint64(got) / sizeof(quint64);
            for (quint64 i = 0; i < read; ++i) {
                if ((entries[i] & pagePresent) != 0) {
                    frames.push_back(entries[i] & frameMask);
                }
            }
            // Advances by the entries really received, so a short read continues where it stopped.
            page += read;
        }
    }
    ::close(map);
    return frames;
}

} // namespace

// Works out PSS as if the given processes were alone on the machine. A first pass counts how often
// each frame is mapped across them, and a second gives each mapping its share. The result follows
// the order of pids, or is empty when no non-zero frame number was seen.
QList<qint64> standalonePssKb(const QList<qint64>& pids) {
    std::vector<std::vector<quint64>> framesOf;
    QHash<quint64, int> mappings;
    bool framesShown = false;
    for (const qint64 pid : pids) {
        framesOf.push_back(residentFrames(pid));
        for (const quint64 frame : framesOf.back()) {
            ++mappings[frame];
            framesShown = framesShown || frame != 0;
        }
    }
    if (!framesShown) {
        return {};
    }
    const double pageKb = double(sysconf(_SC_PAGESIZE)) / 1024;
    QList<qint64> pss;
    for (const std::vector<quint64>& frames : framesOf) {
        double kb = 0;
        for (const quint64 frame : frames) {
            // A 4 KB page mapped once in each of two listed processes adds 2 KB to both; mapped
            // twice in a single process, it adds 2 KB twice there, 4 KB in full.
            kb += pageKb / mappings.value(frame, 1);
        }
        pss.append(qint64(kb + 0.5));
    }
    return pss;
}

// The values are read one after another from live processes, so they do not describe a single
// instant.
TreeMemory treeMemory(qint64 root) {
    const QList<qint64> members = processTree(root);
    TreeMemory memory;
    const QList<qint64> standalone = standalonePssKb(members);
    // An empty result never matches, since members holds at least the root; the standalone fields
    // then keep their defaults.
    if (standalone.size() == members.size()) {
        memory.standaloneProgramKb = standalone.constFirst();
        memory.standaloneOthersKb = 0;
        for (qsizetype i = 1; i < standalone.size(); ++i) {
            memory.standaloneOthersKb += standalone.at(i);
        }
    }
    memory.programKb = pssKb(root);
    memory.privateKb = privateKb(root);
    for (qsizetype i = 1; i < members.size(); ++i) {
        memory.othersKb += pssKb(members.at(i));
        memory.privateKb += privateKb(members.at(i));
    }
    memory.others = int(members.size() - 1);
    return memory;
}

QString standaloneText(const TreeMemory& memory) {
    if (!memory.hasStandalone()) {
        return QStringLiteral("not measured (needs root)");
    }
    return QStringLiteral("%1 MB (program %2, web engine %3)")
        .arg(double(memory.standaloneKb()) / 1024, 0, 'f', 1)
        .arg(double(memory.standaloneProgramKb) / 1024, 0, 'f', 1)
        .arg(double(memory.standaloneOthersKb) / 1024, 0, 'f', 1);
}

// ticks() reads _root, so the class must declare _root before _start: members are initialised in
// declaration order.
TreeCpu::TreeCpu(qint64 root)
    : _root(root)
    , _start(ticks())
    , _startedNs(monotonicNs()) {}

// May exceed 100 when several threads or processes run at once. It can be called repeatedly, each
// time covering the span since construction.
double TreeCpu::percentOfOneCore() const {
    const double elapsedS = double(monotonicNs() - _startedNs) / 1e9;
    if (elapsedS <= 0) {
        return 0;
    }
    const QMap<qint64, qint64> now = ticks();
    qint64 used = 0;
    for (auto member = now.cbegin(); member != now.cend(); ++member) {
        // A process started since construction has no starting count, so its ticks count in full.
        // One that has ended is absent from the new reading and adds nothing.
        used += member.value() - _start.value(member.key(), 0);
    }
    // With 100 ticks a second, 300 ticks over 300 s are 3 s of CPU time, or 1 %.
    return 100.0 * double(used) / double(sysconf(_SC_CLK_TCK)) / elapsedS;
}

QMap<qint64, qint64> TreeCpu::ticks() const {
    QMap<qint64, qint64> ticks;
    for (const qint64 member : processTree(_root)) {
        ticks.insert(member, cpuTicks(member));
    }
    return ticks;
}

} // namespace norvane::bench
