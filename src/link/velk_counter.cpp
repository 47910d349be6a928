/*
 * Stores a new value and emits `changed` only when it differs.
 */
#include "link/velk_counter.h"

namespace tovio {

void VelkCounter::set(int value) {
    if (value == value_) {
        return;
    }
    value_ = value;
    emit changed(value_);
}

}  // namespace tovio
