#pragma once

#include <QFont>
#include <QStringList>

// The interface font ("assets/ui/kolvey-symbols.ttf" in the application resources) with its
// fallback list: DejaVu Sans for any missing glyph and Noto Color Emoji for the emoji.
namespace UiFont {

QString family();       // loads the font on first use; the fallback name when it fails
QStringList families(); // the interface font first, then the fallbacks
QFont font(int pixel_size, int weight = QFont::Normal);

} // namespace UiFont
