#pragma once

namespace tovio {

// Sets the application font: the system's interface face first, then a colour emoji face, so
// that emoji draw in colour (and a skin-tone or joined sequence stays one picture) instead of in
// the outline glyphs of whatever symbol font the system would fall back to. Scripts the first
// face lacks still fall back as usual. Call once, after the QApplication exists.
void useAppFonts();

}  // namespace tovio
