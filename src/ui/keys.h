#pragma once

namespace tovio {

// Keyboard behaviour shared by every window: Enter (or Return) on a focused button presses it,
// as Space does. Call once, after the QApplication exists.
void useAppKeys();

}  // namespace tovio
