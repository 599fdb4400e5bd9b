/*
 * Runs a list of checks side by side and turns their results into report text. runChecks starts
 * one detached coroutine and one timer per check; both report to a shared Race, which keeps the
 * first result for each check and wakes the waiting coroutine when no slot is empty. The finished
 * lines then go to reportLines, which aligns and redacts them and closes with summaryLine.
 * Time-outs and the wake-up arrive through the event loop, so runChecks needs one running on its
 * thread.
 */
#include "feature/doctor/doctor_run.h"

#include "core/async/detached.h"
#include "core/async/trigger.h"
#include "core/error/norvane_error.h"
#include "core/logger/secret_redactor.h"

#include <QCoroSignal>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>

namespace norvane {

namespace {

// The results as they come in, from whichever ends first: a check or its time-out.
struct Race {
    // The index is the check's place in the list; a slot stays empty until its check or timer
    // settles it.
    QList<std::optional<CheckResult>> results;
    // The number of empty slots. It reaches zero once, because settle ignores a slot that is
    // already filled.
    qsizetype open = 0;
    Trigger allSettled;

    void settle(qsizetype index, CheckResult result) {
        // Whichever of check and time-out comes second ends here, so a late answer neither
        // replaces the result nor lowers the count twice.
        if (results[index]) {
            return;
        }
        results[index] = std::move(result);
        if (--open == 0) {
            // From the event loop: the waiting coroutine must not resume inside the
            // check (or timer) that settled last.
            QMetaObject::invokeMethod(&allSettled, &Trigger::fire, Qt::QueuedConnection);
        }
    }
};

// The race and the check are taken by value so the coroutine keeps both alive, even when a check
// ends long after its time-out let runChecks return.
QCoro::Task<void> runOne(std::shared_ptr<Race> race, qsizetype index, DoctorCheck check) {
    CheckResult result;
    // An exception becomes a failed result, so a check that throws fills its slot at once instead
    // of waiting for its timer.
    try {
        result = co_await check.run();
    } catch (const std::exception& e) {
        result = CheckResult::failed(errorText(e));
    } catch (...) {
        result = CheckResult::failed(QStringLiteral("the check failed"));
    }
    race->settle(index, std::move(result));
}

// The check's own next step where the failure names none.
CheckResult withNextStep(CheckResult result, const DoctorCheck& check) {
    // A pass or a warning keeps its next step as it is; a step the failure itself brings wins over
    // the check's general one.
    if (result.verdict == CheckVerdict::fail && result.nextStep.isEmpty()) {
        result.nextStep = check.whatToDo.isEmpty()
                              ? QStringLiteral("Run the check again; if it still fails, save the "
                                               "diagnostics and send them to support.")
                              : check.whatToDo;
    }
    return result;
}

// A line break inside a detail would break the report's layout of one line per entry.
QString oneLine(QString text) {
    text.replace(u'\n', u' ');
    return text;
}

// "gateway", "gateway and chain", "gateway, chain and X session".
QString names(const QStringList& list) {
    // Empty and one-name lists leave here, as constLast below needs an element.
    if (list.size() < 2) {
        return list.join(QString());
    }
    return list.mid(0, list.size() - 1).join(QStringLiteral(", ")) % QStringLiteral(" and ") %
           list.constLast();
}

// Three significant digits without trailing zeros: 10000 ms gives "10" and 1500 ms gives "1.5".
QString seconds(std::chrono::milliseconds duration) {
    return QString::number(static_cast<double>(duration.count()) / 1000.0, 'g', 3);
}

} // namespace

// All three words have four letters, which the indent in reportLines counts on.
QString verdictText(CheckVerdict verdict) {
    switch (verdict) {
    case CheckVerdict::pass:
        return QStringLiteral("PASS");
    case CheckVerdict::warn:
        return QStringLiteral("WARN");
    case CheckVerdict::fail:
        break;
    }
    return QStringLiteral("FAIL");
}

QCoro::Task<QList<CheckLine>> runChecks(QList<DoctorCheck> checks) {
    auto race = std::make_shared<Race>();
    // Slots and count are set before the first check starts, since a check that never suspends
    // settles during the loop below.
    race->results.resize(checks.size());
    race->open = checks.size();
    for (qsizetype i = 0; i < checks.size(); ++i) {
        const auto timeout = checks.at(i).timeout;
        // The timer must not keep the race alive: its end would destroy the timer's own
        // context while the timer runs.
        const std::weak_ptr<Race> weakRace = race;
        // The timer is not stopped when its check ends first; it then finds the race gone or the
        // slot filled.
        QTimer::singleShot(timeout, [weakRace, i, timeout] {
            if (const auto race = weakRace.lock()) {
                race->settle(i, CheckResult::failed(QStringLiteral("no answer within ") %
                                                    seconds(timeout) % QStringLiteral(" s")));
            }
        });
        startDetached(runOne(race, i, checks.at(i)));
    }
    // With an empty list nothing would ever fire the trigger, so the wait is skipped. Otherwise no
    // event can run between this test and the wait, and the queued signal cannot be missed.
    if (race->open > 0) {
        co_await qCoro(&race->allSettled, &Trigger::fired);
    }
    QList<CheckLine> lines;
    for (qsizetype i = 0; i < checks.size(); ++i) {
        // Each slot holds a value by now, so the dereference is valid; walking the checks restores
        // their order whatever order they ended in.
        lines.append({checks.at(i).name, withNextStep(*race->results.at(i), checks.at(i))});
    }
    co_return lines;
}

QStringList reportLines(const QList<CheckLine>& lines) {
    qsizetype width = 0;
    for (const CheckLine& line : lines) {
        width = std::max(width, line.name.size());
    }
    const auto& redactor = SecretRedactor::instance();
    QStringList text;
    for (const CheckLine& line : lines) {
        // The padding counts the colon: with a longest name of 7, "clock:" is filled up to 8
        // characters.
        text.append(redactor.redact(verdictText(line.result.verdict) % u' ' %
                                    QString(line.name % u':').leftJustified(width + 1) % u' ' %
                                    oneLine(line.result.detail)));
        // With a longest name of 7, details start after 4 + 1 + 8 + 1 = 14 characters, which is
        // width + 7.
        if (line.result.verdict == CheckVerdict::fail && !line.result.nextStep.isEmpty()) {
            // Under the details: the verdict, a space, the name and its colon, a space.
            text.append(redactor.redact(QString(width + 7, u' ') % QStringLiteral("What to do: ") %
                                        oneLine(line.result.nextStep)));
        }
    }
    text.append(summaryLine(lines));
    return text;
}

// Eight passes, a failed gateway and warnings from clock and key store give "8 passed, 1 failed:
// gateway; 2 warnings: clock and key store".
QString summaryLine(const QList<CheckLine>& lines) {
    QStringList failed;
    QStringList warned;
    qsizetype passed = 0;
    for (const CheckLine& line : lines) {
        switch (line.result.verdict) {
        case CheckVerdict::pass:
            ++passed;
            break;
        case CheckVerdict::warn:
            warned.append(line.name);
            break;
        case CheckVerdict::fail:
            failed.append(line.name);
            break;
        }
    }
    QString text = QString::number(passed) % QStringLiteral(" passed");
    if (!failed.isEmpty()) {
        text += QStringLiteral(", %1 failed: ").arg(failed.size()) % names(failed);
    }
    if (!warned.isEmpty()) {
        text +=
            QStringLiteral("; %1 %2: ")
                .arg(warned.size())
                .arg(warned.size() == 1 ? QStringLiteral("warning") : QStringLiteral("warnings")) %
            names(warned);
    }
    return text;
}

bool anyFailed(const QList<CheckLine>& lines) {
    return std::any_of(lines.cbegin(), lines.cend(), [](const CheckLine& line) {
        return line.result.verdict == CheckVerdict::fail;
    });
}

} // namespace norvane
