#pragma once

#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>

// Runs a task to completion in a nested event loop and gives its result, rethrowing its
// exception. (QCoro::waitFor of QCoro 0.8 never returns when the task throws.) A task still
// running after `timeout` aborts the test program.
template <typename T>
T waitForTask(QCoro::Task<T> task,
              std::chrono::milliseconds timeout = std::chrono::milliseconds(120'000)) {
    QEventLoop loop;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    std::exception_ptr error;
    bool done = false;
    const auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
            } else {
                result.emplace(co_await task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    QCoro::Task<> running = runner();
    if (!done) {
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done) {
        qFatal("a task did not finish in time");
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}
