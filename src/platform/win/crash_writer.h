#pragma once

namespace tovio::win {

// From now on an unhandled exception writes a short report (the exception, its address and the
// stack as module+offset) into `folder` and leaves the note "last-crash" there naming it; then
// Windows goes on as it would have. `folder` is an existing folder's full path.
void installCrashWriter(const char16_t* folder);

}  // namespace tovio::win
