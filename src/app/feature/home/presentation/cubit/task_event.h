#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace norvane {

// One step on the road of a scraping task, as the node controller reports it to
// whoever keeps account of tasks. `task` numbers the tasks of this process from 1;
// 0 stands for a result delivered without a task (handed to delivery directly).
struct TaskEvent {
    enum class Stage {
        // kind, url
        received,
        // reason
        dropped,
        // reason, scrapeMs
        abandoned,
        // reason, resultBytes, scrapeMs; fileId when the file was stored but not announced
        uploadFailed,
        // fileId, resultBytes, scrapeMs
        delivered,
        // reward
        rewarded,
        // recordTx, mintTx
        recorded,
        // reason; recordTx when the record went through and the mint did not
        recordingFailed,
    };

    quint64 task = 0;
    Stage stage = Stage::received;
    QDateTime at{};
    QString kind{};
    QString url{};
    QString reason{};
    std::optional<qint64> resultBytes{};
    QString fileId{};
    std::optional<qint64> scrapeMs{};
    std::optional<double> reward{};
    QString recordTx{};
    QString mintTx{};
};

} // namespace norvane
