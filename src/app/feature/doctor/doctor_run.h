#pragma once

#include "feature/doctor/doctor_check.h"
#include "norvane_app_export.h"

namespace norvane {

// Runs every check at once, each under its own time-out; the lines come in the order
// of the checks. Never throws.
NORVANE_APP_EXPORT QCoro::Task<QList<CheckLine>> runChecks(QList<DoctorCheck> checks);

// The report: "PASS name: detail", one line per check with the names aligned, each
// failure followed by an indented "What to do: …" line, then the summary line; secrets
// the process knows are blanked out.
NORVANE_APP_EXPORT QStringList reportLines(const QList<CheckLine>& lines);

// "9 passed, 1 failed: gateway", with "; 1 warning: disk space" when a check warned.
NORVANE_APP_EXPORT QString summaryLine(const QList<CheckLine>& lines);

NORVANE_APP_EXPORT QString verdictText(CheckVerdict verdict);

NORVANE_APP_EXPORT bool anyFailed(const QList<CheckLine>& lines);

} // namespace norvane
