#include "link/velk_link_text_table.h"

namespace tovio {

namespace {

// clang-format off
constexpr VelkRtRow kRows[] = {
    {"Name", {"नाम", "नाव", "নাম", "పేరు", "பெயர்", "નામ", "ಹೆಸರು", "പേര്", "ਨਾਮ", "ନାମ", "নাম", "नाम"}},
};
// clang-format on

}  // namespace

std::span<const VelkRtRow> velkRtRows() {
    return kRows;
}

}  // namespace tovio
