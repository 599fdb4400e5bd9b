#include "core/async/detached.h"

#include "core/async/task_scope.h"

namespace norvane {

namespace {

QCoro::Task<void> observe(QCoro::Task<void> task,
                          std::function<void(std::exception_ptr)> onFailure) {
    try {
        co_await std::move(task);
    } catch (const OwnerGone&) {
        // Its owner went away while it waited: nothing failed.
    } catch (...) {
        if (onFailure) {
            onFailure(std::current_exception());
        }
    }
}

} // namespace

void startDetached(QCoro::Task<void> task, std::function<void(std::exception_ptr)> onFailure) {
    observe(std::move(task), std::move(onFailure));
}

} // namespace norvane
