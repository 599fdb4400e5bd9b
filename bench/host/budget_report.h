#pragma once

#include "process_usage.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvane::bench {

// What the node budget run measured, phase by phase; a phase that did not run leaves
// its part empty and is reported as not measured.
struct BudgetReport {
    QString program;

    // Each measured restore start: from the spawn to the first frame, and from the first
    // frame to the dashboard of the restored session.
    QList<qint64> firstFrameMs;
    QList<qint64> dashboardAfterFrameMs;

    // The node on and idle after its first task.
    std::optional<TreeMemory> idleMemory;
    qint64 idleMostKb = 0;
    std::optional<double> idleCpuPercent;
    int idleSeconds = 0;
    int tasksInIdleWindow = 0;

    // Memory over each block of so many tasks at a short cadence: its lowest reading
    // (between tasks) and its highest total; `tasks` counts the tasks at the block's end.
    struct Sample {
        int tasks = 0;
        TreeMemory low;
        qint64 highKb = 0;
    };
    QList<Sample> taskSamples;
    int warmUpTasks = 0;
    int tasksWanted = 0;
    int tasksJudged = 0;
    int tasksRewarded = 0;

    // The floors, measured in the same run: each at rest once ready, and the plain
    // window's start to first frame.
    struct Floor {
        QString name;
        std::optional<TreeMemory> memory;
    };
    QList<Floor> floors;
    QList<qint64> floorFirstFrameMs;

    // What the run saw that the figures do not show.
    QStringList notes;

    void print() const;

private:
    void printFloors() const;
};

} // namespace norvane::bench
