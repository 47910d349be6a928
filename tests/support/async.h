#pragma once

#include <QCoro/QCoroTask>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace tovio::test {

namespace detail {

// QCoro::waitFor never returns when the task throws, so the failure is caught inside and
// rethrown once the nested loop is done.
template <typename T>
QCoro::Task<std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>> caught(
    QCoro::Task<T> task, std::exception_ptr& failure) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            co_return true;
        } else {
            co_return std::optional<T>(co_await std::move(task));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    co_return {};
}

}  // namespace detail

// Runs a coroutine to its end on a nested event loop and returns its value (or rethrows).
template <typename T>
T await(QCoro::Task<T>&& task) {
    std::exception_ptr failure;
    auto result = QCoro::waitFor(detail::caught(std::move(task), failure));
    if (failure) {
        std::rethrow_exception(failure);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

}  // namespace tovio::test
