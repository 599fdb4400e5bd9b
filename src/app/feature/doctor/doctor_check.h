#pragma once

#include "core/async/task.h"

#include <QList>
#include <QString>
#include <chrono>
#include <functional>

namespace norvane {

enum class CheckVerdict { pass, warn, fail };

// What one check found: its verdict and one line saying why.
struct CheckResult {
    CheckVerdict verdict = CheckVerdict::fail;
    QString detail;

    static CheckResult passed(QString detail) { return {CheckVerdict::pass, std::move(detail)}; }
    static CheckResult warned(QString detail) { return {CheckVerdict::warn, std::move(detail)}; }
    static CheckResult failed(QString detail) { return {CheckVerdict::fail, std::move(detail)}; }
};

// One check of the node's setup. `run` may throw: that is a failure with the error's
// text. A check that has not answered within `timeout` fails.
struct DoctorCheck {
    QString name;
    std::chrono::milliseconds timeout;
    std::function<QCoro::Task<CheckResult>()> run;
};

// A check's name with its result, as the report lists it.
struct CheckLine {
    QString name;
    CheckResult result;
};

} // namespace norvane
