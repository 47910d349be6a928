#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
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

// How many visible glyphs `text` becomes, and how many of its painted pixels are clearly coloured (black
// text on white: an outline glyph has none).
struct Drawn {
    int glyphs = 0;
    int colouredPixels = 0;
};

Drawn draw(const QString& text) {
    Drawn out;
    QTextLayout layout(text, QApplication::font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        // Glyphs with ink: a variation selector may stay a glyph of its own, but draws nothing.
        const QRawFont font = run.rawFont();
        for (quint32 glyph : run.glyphIndexes()) {
            out.glyphs += font.boundingRect(glyph).isEmpty() ? 0 : 1;
        }
    }
    QImage image(200, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setFont(QApplication::font());
        p.setPen(Qt::black);
        p.drawText(image.rect(), Qt::AlignCenter, text);
    }
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            out.colouredPixels += c.hsvSaturation() > 80 && c.value() > 60 ? 1 : 0;
        }
    }
    return out;
}

TEST(Glyphs, EmojiDrawInColourAndSequencesStayOnePicture) {
    struct Case {
        const char* text;
        int glyphs;
    };
    const Case cases[] = {
        {"😀", 1},
        {"❤️", 1},  // a symbol the outline fonts also have
        {"✅", 1},
        {"👍🏽", 1},     // thumb with a skin tone: one picture, not a thumb and a square
        {"👩‍💻", 1},  // joined sequence
        {"🇮🇳", 1},           // flag
    };
    for (const Case& c : cases) {
        const Drawn drawn = draw(QString::fromUtf8(c.text));
        EXPECT_EQ(drawn.glyphs, c.glyphs) << c.text;
        EXPECT_GT(drawn.colouredPixels, 20) << c.text;
    }
}

TEST(Glyphs, PlainTextStaysInTheInterfaceFace) {
    QTextLayout layout(QStringLiteral("Hello 123, #4 *5"), QApplication::font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_NE(runs.front().rawFont().familyName(), QStringLiteral("Noto Color Emoji"));
}

TEST(Glyphs, EveryLanguageNameOfTheMenuDraws) {
    for (const auto& language : appLanguages) {
        EXPECT_EQ(missingIn(QString::fromUtf8(language.name)), QString()) << language.code;
    }
}

}  // namespace
}  // namespace tovio
