#include "core/async/detached.h"

namespace norvane {

namespace {

QCoro::Task<void> observe(QCoro::Task<void> task,
                          std::function<void(std::exception_ptr)> onFailure) {
    try {
        co_await std::move(task);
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
