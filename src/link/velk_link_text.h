#pragma once

#include <QString>
#include <array>

namespace tovio {

// The languages of the link library's own table, in the order of its columns.
inline constexpr std::array<const char*, 12> velkRtLanguages{"hi", "mr", "bn", "te", "ta", "gu",
                                                             "kn", "ml", "pa", "or", "as", "ne"};

// The text of the sibling-app pages in the current interface language: the table's entry for
// one of its 12 languages, else the app's general translation `t`.
QString rt(const QString& text);

// The table's entry for `text` in `lang`, or the empty text when the table has none (for
// checks of the table itself).
QString velkRtEntry(const QString& text, const QString& lang);

// Every English text of the table, in its order.
QStringList velkRtTexts();

}  // namespace tovio
