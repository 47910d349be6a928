#pragma once

#include <functional>

class QWidget;

namespace tovio {

// Runs `then` once, a moment after the window of `widget` has painted and shown its next frame
// (its first, for a window not shown yet), so that work the frame does not need (disk,
// network) never delays it, nor the page that often follows the first at once (the gate's
// waiting page gives way to sign-in). Nothing runs when `widget` goes first.
void velkAfterFirstFrame(QWidget* widget, std::function<void()> then);

// How long after the frame that work waits, in milliseconds (tests make it 0).
int velkAfterFrameDelay();
void setVelkAfterFrameDelay(int ms);

}  // namespace tovio
