#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace norvane {

// The last task the node finished, as the status reports it.
struct LastTask {
    QString type;         // the task's kind, as the gateway named it
    QDateTime finishedAt; // UTC
    QString outcome;      // e.g. "delivered", "failed"
};

// Where the status finds the last task; whatever records the node's activity provides it.
class LastTaskSource {
public:
    virtual ~LastTaskSource() = default;
    virtual std::optional<LastTask> lastTask() const = 0;
};

} // namespace norvane
