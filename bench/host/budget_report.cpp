#include "budget_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace norvane::bench {

namespace {

constexpr qint64 restoreLimitMs = 500;
constexpr double idleMemoryLimitMb = 300;
constexpr double idleCpuLimitPercent = 0.5;
constexpr double memoryDriftLimitPercent = 10;
constexpr double standaloneIdleLimitMb = 200;
constexpr double standaloneIdleLimitFactor = 1.5;
constexpr double firstFrameLimitFactor = 1.3;
constexpr double idleCpuAtRestLimitPercent = 0.1;
constexpr double standaloneDriftLimitPercent = 5;

double megabytes(qint64 kb) {
    return double(kb) / 1024;
}

qint64 median(QList<qint64> values) {
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 == 1 ? values.at(middle)
                                  : (values.at(middle - 1) + values.at(middle)) / 2;
}

void row(const char* budget, const QString& measured, const char* limit, const char* verdict) {
    std::printf("%-44s %-64s %-10s %s\n", budget, qPrintable(measured), limit, verdict);
}

const char* verdict(bool within) {
    return within ? "within" : "OVER";
}

} // namespace

void BudgetReport::print() const {
    std::printf("\nnode budget of %s\n\n", qPrintable(program));
    row("budget", QStringLiteral("measured"), "limit", "verdict");

    if (firstFrameMs.isEmpty()) {
        row("start to first frame (restore)", QStringLiteral("not measured"), "-", "-");
        row("first frame to dashboard (restore)", QStringLiteral("not measured"), "≤ 500 ms", "-");
    } else {
        const auto [least, most] = std::minmax_element(firstFrameMs.cbegin(), firstFrameMs.cend());
        row("start to first frame (restore)",
            QStringLiteral("median %1 ms, min %2, max %3 (%4 starts)")
                .arg(median(firstFrameMs))
                .arg(*least)
                .arg(*most)
                .arg(firstFrameMs.size()),
            "-", "-");
        const qint64 dashboardMedian = median(dashboardAfterFrameMs);
        const qint64 dashboardMost =
            *std::max_element(dashboardAfterFrameMs.cbegin(), dashboardAfterFrameMs.cend());
        row("first frame to dashboard (restore, median)",
            QStringLiteral("median %1 ms, max %2").arg(dashboardMedian).arg(dashboardMost),
            "≤ 500 ms", verdict(dashboardMedian <= restoreLimitMs));
    }

    if (idleMemory) {
        row("PSS, node on, idle (program + web engine)",
            QStringLiteral("%1 MB (program %2, web engine %3 in %4), max %5")
                .arg(megabytes(idleMemory->totalKb()), 0, 'f', 1)
                .arg(megabytes(idleMemory->programKb), 0, 'f', 1)
                .arg(megabytes(idleMemory->othersKb), 0, 'f', 1)
                .arg(idleMemory->others)
                .arg(megabytes(idleMostKb), 0, 'f', 1),
            "≤ 300 MB", verdict(megabytes(idleMemory->totalKb()) <= idleMemoryLimitMb));
    } else {
        row("PSS, node on, idle (program + web engine)", QStringLiteral("not measured"), "≤ 300 MB",
            "-");
    }
    if (idleCpuPercent) {
        const bool clean = tasksInIdleWindow == 0;
        row("CPU, node on, idle (whole tree)",
            QStringLiteral("%1 % of one core over %2 s%3")
                .arg(*idleCpuPercent, 0, 'f', 2)
                .arg(idleSeconds)
                .arg(clean ? QString() : QStringLiteral(" (%1 tasks came)").arg(tasksInIdleWindow)),
            "≤ 0.5 %", clean ? verdict(*idleCpuPercent <= idleCpuLimitPercent) : "invalid");
    } else {
        row("CPU, node on, idle (whole tree)", QStringLiteral("not measured"), "≤ 0.5 %", "-");
    }

    // The first block ending after the warm-up, and the last one; their lowest readings
    // (no page open) show what stays.
    const auto afterWarmUp =
        std::find_if(taskSamples.cbegin(), taskSamples.cend(),
                     [this](const Sample& sample) { return sample.tasks > warmUpTasks; });
    if (afterWarmUp != taskSamples.cend() && afterWarmUp != taskSamples.cend() - 1) {
        const Sample& first = *afterWarmUp;
        const Sample& last = taskSamples.constLast();
        const double drift =
            100.0 * double(last.low.totalKb() - first.low.totalKb()) / double(first.low.totalKb());
        const double highDrift = 100.0 * double(last.highKb - first.highKb) / double(first.highKb);
        const double privateDrift = 100.0 * double(last.low.privateKb - first.low.privateKb) /
                                    double(std::max<qint64>(first.low.privateKb, 1));
        row("PSS drift over tasks (lows, after warm-up)",
            QStringLiteral("%1% (%2 MB at %3 tasks, %4 MB at %5; highs %6%, private %7%)")
                .arg(drift, 0, 'f', 1)
                .arg(megabytes(first.low.totalKb()), 0, 'f', 1)
                .arg(first.tasks)
                .arg(megabytes(last.low.totalKb()), 0, 'f', 1)
                .arg(last.tasks)
                .arg(highDrift, 0, 'f', 1)
                .arg(privateDrift, 0, 'f', 1),
            "± 10 %",
            tasksJudged < tasksWanted ? "incomplete"
                                      : verdict(std::abs(drift) <= memoryDriftLimitPercent));
        if (first.low.hasStandalone() && last.low.hasStandalone()) {
            const double standaloneDrift =
                100.0 * double(last.low.standaloneKb() - first.low.standaloneKb()) /
                double(std::max<qint64>(first.low.standaloneKb(), 1));
            row("standalone PSS drift over tasks (lows)",
                QStringLiteral("%1% (%2 MB at %3 tasks, %4 MB at %5)")
                    .arg(standaloneDrift, 0, 'f', 1)
                    .arg(megabytes(first.low.standaloneKb()), 0, 'f', 1)
                    .arg(first.tasks)
                    .arg(megabytes(last.low.standaloneKb()), 0, 'f', 1)
                    .arg(last.tasks),
                "± 5 %",
                tasksJudged < tasksWanted
                    ? "incomplete"
                    : verdict(std::abs(standaloneDrift) <= standaloneDriftLimitPercent));
        }
    } else {
        row("PSS drift over tasks (lows, after warm-up)",
            QStringLiteral("not measured: needs two blocks of tasks after the warm-up"), "± 10 %",
            "-");
    }
    printFloors();
    if (tasksWanted > 0) {
        std::printf("\ntasks: %d of %d judged by the network, %d rewarded\n", tasksJudged,
                    tasksWanted, tasksRewarded);
    }
    for (const QString& note : notes) {
        std::printf("note: %s\n", qPrintable(note));
    }
    std::fflush(stdout);
}

void BudgetReport::printFloors() const {
    std::printf("\nagainst the floors of the same run\n\n");
    const Floor* window = nullptr;
    for (const Floor& floor : floors) {
        if (floor.memory) {
            row(qPrintable(u"floor: " + floor.name),
                QStringLiteral("PSS %1 MB, standalone %2")
                    .arg(megabytes(floor.memory->totalKb()), 0, 'f', 1)
                    .arg(standaloneText(*floor.memory)),
                "-", "-");
            if (floor.name == u"Quick window") {
                window = &floor;
            }
        } else {
            row(qPrintable(u"floor: " + floor.name), QStringLiteral("not measured"), "-", "-");
        }
    }
    if (idleMemory && idleMemory->hasStandalone()) {
        const double idleMb = megabytes(idleMemory->standaloneKb());
        row("standalone PSS, node on, idle", standaloneText(*idleMemory), "≤ 200 MB",
            verdict(idleMb <= standaloneIdleLimitMb));
        for (const Floor& floor : floors) {
            if (floor.memory && floor.memory->hasStandalone()) {
                const double ratio = idleMb / megabytes(floor.memory->standaloneKb());
                const bool judged = &floor == window;
                row(qPrintable(u"  idle node / " + floor.name),
                    QStringLiteral("%1 ×").arg(ratio, 0, 'f', 2), judged ? "≤ 1.5 ×" : "-",
                    judged ? verdict(ratio <= standaloneIdleLimitFactor) : "-");
            }
        }
    } else {
        row("standalone PSS, node on, idle", QStringLiteral("not measured (needs root)"),
            "≤ 200 MB", "-");
    }
    if (!firstFrameMs.isEmpty() && !floorFirstFrameMs.isEmpty()) {
        const double ratio = double(median(firstFrameMs)) / double(median(floorFirstFrameMs));
        row("start to first frame / Quick window",
            QStringLiteral("%1 × (median %2 ms against %3 ms, %4 starts each)")
                .arg(ratio, 0, 'f', 2)
                .arg(median(firstFrameMs))
                .arg(median(floorFirstFrameMs))
                .arg(floorFirstFrameMs.size()),
            "≤ 1.3 ×", verdict(ratio <= firstFrameLimitFactor));
    } else {
        row("start to first frame / Quick window", QStringLiteral("not measured"), "≤ 1.3 ×", "-");
    }
    if (idleCpuPercent && tasksInIdleWindow == 0) {
        row("CPU, node on, idle, at rest", QStringLiteral("%1 %").arg(*idleCpuPercent, 0, 'f', 2),
            "≤ 0.1 %", verdict(*idleCpuPercent <= idleCpuAtRestLimitPercent));
    }
}

} // namespace norvane::bench
