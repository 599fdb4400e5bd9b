#pragma once

#include <QString>
#include <optional>

namespace norvane {

// Where a task ended up. A row is `received` while its task is on its way; a task
// whose result was announced is `delivered`, and `rewarded` once the network granted
// points for it.
enum class TaskOutcome {
    received,
    delivered,
    rewarded,
    dropped,
    abandoned,
    uploadFailed,
    recordingFailed,
};

// The stored name of an outcome ("upload_failed"), and back; none for an unknown name.
QString outcomeName(TaskOutcome outcome);
std::optional<TaskOutcome> outcomeFromName(const QString& name);

} // namespace norvane
