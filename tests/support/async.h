#pragma once

#include <QCoro/QCoroTask>

namespace tovio::test {

// Runs a coroutine to its end on a nested event loop and returns its value (or rethrows).
template <typename T>
T await(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

}  // namespace tovio::test
