#pragma once

#include <QObject>
#include <utility>

namespace tovio {

// Tells listeners that something changed; observable objects emit `changed` after each change.
class Notifier : public QObject {
    Q_OBJECT

  signals:
    void changed();
};

// A value with listeners, told on every change of the value.
template <typename T>
class Observable {
  public:
    explicit Observable(T initial = {}) : value_(std::move(initial)) {}

    const T& value() const { return value_; }
    void set(T value) {
        if (value == value_) {
            return;
        }
        value_ = std::move(value);
        emit notifier_.changed();
    }

    // Calls `listener` in `context` after every change, until `context` is destroyed.
    template <typename F>
    QMetaObject::Connection listen(const QObject* context, F&& listener) {
        return QObject::connect(&notifier_, &Notifier::changed, context, std::forward<F>(listener));
    }
    Notifier* notifier() { return &notifier_; }

  private:
    T value_;
    Notifier notifier_;
};

}  // namespace tovio
