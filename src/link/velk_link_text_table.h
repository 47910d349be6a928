#pragma once

#include <array>
#include <span>

namespace tovio {

// One row of the link library's translation table: the English text and its translations in
// the order of `velkRtLanguages` (hi mr bn te ta gu kn ml pa or as ne).
struct VelkRtRow {
    const char* en;
    std::array<const char*, 12> tr;
};

// Every row of the table.
std::span<const VelkRtRow> velkRtRows();

}  // namespace tovio
