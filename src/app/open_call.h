#pragma once

#include <QWidget>
#include <functional>

#include "api/models.h"

namespace tovio {

// Opens the call screen for an incoming call. Until the call screen is part of the app the
// action is a replaceable function (tests set it to see which calls would ring).
void openCall(QWidget* context, const CallInfo& call);
void setOpenCall(std::function<void(QWidget*, const CallInfo&)> action);

}  // namespace tovio
