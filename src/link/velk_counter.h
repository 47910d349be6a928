#pragma once

#include <QObject>

namespace tovio {

// An observable whole number of the link library (registry version, updates waiting, content
// version): `changed` fires after every change of its value.
class VelkCounter : public QObject {
    Q_OBJECT
    Q_PROPERTY(int value READ value NOTIFY changed)

  public:
    using QObject::QObject;

    int value() const { return value_; }
    void set(int value);
    void raise() { set(value_ + 1); }

  signals:
    void changed(int value);

  private:
    int value_ = 0;
};

}  // namespace tovio
