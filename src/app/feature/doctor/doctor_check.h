#pragma once

#include "core/async/task.h"

#include <QList>
#include <QString>
#include <chrono>
#include <functional>

namespace norvane {

enum class CheckVerdict { pass, warn, fail };

// What one check found: its verdict, one line saying why and, for a failure, one
// sentence saying what to do (the check's own when empty).
struct CheckResult {
    CheckVerdict verdict = CheckVerdict::fail;
    QString detail;
    QString nextStep = {};

    static CheckResult passed(QString detail) { return {CheckVerdict::pass, std::move(detail)}; }
    static CheckResult warned(QString detail) { return {CheckVerdict::warn, std::move(detail)}; }
    static CheckResult failed(QString detail, QString nextStep = {}) {
        return {CheckVerdict::fail, std::move(detail), std::move(nextStep)};
    }
};

// One check of the node's setup. `run` may throw: that is a failure with the error's
// text. A check that has not answered within `timeout` fails. `whatToDo` is the next
// step for a failure that names none of its own.
struct DoctorCheck {
    QString name;
    std::chrono::milliseconds timeout;
    std::function<QCoro::Task<CheckResult>()> run;
    QString whatToDo = {};
};

// A check's name with its result, as the report lists it.
struct CheckLine {
    QString name;
    CheckResult result;
};

} // namespace norvane
