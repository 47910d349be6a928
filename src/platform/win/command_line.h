#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/win_api.h"

namespace tovio::win {

// The longest argument read, in UTF-16 units; the rest of a longer one is dropped.
inline constexpr std::size_t kMaxArgumentUnits = 32767;

// Strict UTF-16 to UTF-8: none when the text holds an unpaired surrogate.
std::optional<std::string> utf16ToUtf8(std::u16string_view text);

// The program's arguments for the app, without the program path, each in UTF-8 (an argument
// that is not valid UTF-16 becomes empty); empty when the command line cannot be split.
std::vector<std::string> appArguments(WinApi& api);

// The program path from the command line in UTF-8; `fallback` when it cannot be had.
std::string programPath(WinApi& api, std::string fallback);

}  // namespace tovio::win
