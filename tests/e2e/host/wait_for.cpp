/*
 * Tries a condition at once, then again after pauses of 200 ms, so a limit of 0 still means one
 * try.
 */
#include "wait_for.h"

#include <QDeadlineTimer>
#include <QTest>

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QTest::qWait(200);
    }
    return true;
}
