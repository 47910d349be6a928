#pragma once

#include <QCoreApplication>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace tovio {

// One value handed from a widget (a sheet, a dialog, a popped page) to the coroutine that waits
// for it. The waiter resumes from the event loop, never from inside the call that completes,
// so the widget that completes may delete itself right after.
template <typename T>
class Completer {
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };

  public:
    void complete(T value) {
        if (state_->value) {
            return;
        }
        state_->value = std::move(value);
        if (auto waiter = std::exchange(state_->waiter, {})) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        }
    }
    bool done() const { return state_->value.has_value(); }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { state->waiter = waiter; }
        T await_resume() { return std::move(*state->value); }
    };
    Awaiter wait() const { return Awaiter{state_}; }

  private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tovio
