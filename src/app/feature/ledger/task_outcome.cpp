/*
 * Converts task outcomes to their stored names and back through one shared table, so both
 * directions agree.
 */
#include "feature/ledger/task_outcome.h"

#include <array>
#include <utility>

namespace norvane {

namespace {

// Stored rows hold these texts, so changing one makes older rows unreadable to outcomeFromName. A
// new outcome needs a pair here, or outcomeName gives an empty text.
constexpr std::array<std::pair<TaskOutcome, const char16_t*>, 7> names{{
    {TaskOutcome::received, u"received"},
    {TaskOutcome::delivered, u"delivered"},
    {TaskOutcome::rewarded, u"rewarded"},
    {TaskOutcome::dropped, u"dropped"},
    {TaskOutcome::abandoned, u"abandoned"},
    {TaskOutcome::uploadFailed, u"upload_failed"},
    {TaskOutcome::recordingFailed, u"recording_failed"},
}};

} // namespace

QString outcomeName(TaskOutcome outcome) {
    for (const auto& [value, name] : names) {
        if (value == outcome) {
            return QString::fromUtf16(name);
        }
    }
    return {};
}

std::optional<TaskOutcome> outcomeFromName(const QString& name) {
    for (const auto& [value, text] : names) {
        if (name == QStringView(text)) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace norvane
