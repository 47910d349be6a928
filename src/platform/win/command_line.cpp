/*
 * Converts the Windows command line, split by WinApi into UTF-16 arguments, to UTF-8 strings.
 * utf16ToUtf8 pairs surrogates into code points and rejects unpaired ones, and append() writes
 * each code point as one to four UTF-8 bytes. appArguments drops the first entry, the program
 * path, which programPath returns alone.
 */
#include "platform/win/command_line.h"

namespace tovio::win {

namespace {

bool isHigh(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLow(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// For example, U+00E9 takes two bytes: 0xE9 >> 6 is 3, giving 0xC3, and 0xE9 & 0x3F is 0x29,
// giving 0xA9.
void append(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::optional<std::string> utf16ToUtf8(std::u16string_view text) {
    std::string out;
    // Every unit yields at least one byte, so the input length is a lower bound.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (isHigh(unit)) {
            // A high surrogate at the end, or one not followed by a low surrogate, makes the whole
            // text invalid.
            if (i + 1 == text.size() || !isLow(text[i + 1])) {
                return std::nullopt;
            }
            const char32_t low = text[++i];
            // For example, 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            append(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else if (isLow(unit)) {
            return std::nullopt;
        } else {
            append(out, unit);
        }
    }
    return out;
}

std::vector<std::string> appArguments(WinApi& api) {
    std::vector<std::string> arguments;
    const auto split = api.splitCommandLine();
    if (!split || split->empty()) {
        return arguments;
    }
    // split holds at least one entry here, so size() - 1 cannot wrap.
    arguments.reserve(split->size() - 1);
    for (std::size_t i = 1; i < split->size(); ++i) {
        const std::u16string_view whole = (*split)[i];
        // A cut at kMaxArgumentUnits that falls between a high and a low surrogate leaves an
        // unpaired surrogate, so that argument becomes empty.
        arguments.push_back(utf16ToUtf8(whole.substr(0, kMaxArgumentUnits)).value_or(""));
    }
    return arguments;
}

std::string programPath(WinApi& api, std::string fallback) {
    const auto split = api.splitCommandLine();
    if (!split || split->empty()) {
        return fallback;
    }
    auto path = utf16ToUtf8(split->front());
    // An empty or invalid path also yields the fallback.
    return path && !path->empty() ? *path : fallback;
}

}  // namespace tovio::win
