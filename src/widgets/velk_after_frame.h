#pragma once

#include <functional>

class QWidget;

namespace tovio {

// Runs `then` once, after the window of `widget` has painted and shown its next frame (its
// first, for a window not shown yet), so that work the frame does not need (disk, network)
// never delays it. Nothing runs when `widget` goes first.
void velkAfterFirstFrame(QWidget* widget, std::function<void()> then);

}  // namespace tovio
