#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QRawFont>
#include <QTextLayout>

#include "i18n/i18n.h"

namespace tovio {
namespace {

// Whether every character of `text` is drawn with a real glyph by the app's font (with the
// fallbacks the font system picks), not with the empty box of a missing glyph.
QString missingIn(const QString& text) {
    QTextLayout layout(text, QApplication::font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QString missing;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (quint32 glyph : run.glyphIndexes()) {
            if (glyph == 0) {
                missing += run.rawFont().familyName() + QLatin1Char(' ');
            }
        }
    }
    return missing;
}

TEST(Glyphs, IndicScriptsAndEmojiHaveRealGlyphs) {
    const char* texts[] = {
        "नमस्ते, आप कैसे हैं?",            // Devanagari
        "আপনি কেমন আছেন?",           // Bengali
        "வணக்கம், எப்படி இருக்கிறீர்கள்?",  // Tamil
        "നമസ്കാരം, സുഖമാണോ?",          // Malayalam
        "👋😀🎉🔒📷",                     // emoji
    };
    for (const char* text : texts) {
        EXPECT_EQ(missingIn(QString::fromUtf8(text)), QString()) << text;
    }
}

TEST(Glyphs, EveryLanguageNameOfTheMenuDraws) {
    for (const auto& language : appLanguages) {
        EXPECT_EQ(missingIn(QString::fromUtf8(language.name)), QString()) << language.code;
    }
}

}  // namespace
}  // namespace tovio
