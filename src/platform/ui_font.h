#pragma once

#include <QFont>
#include <QStringList>

// The interface font ("assets/ui/kolvey-symbols.ttf" in the application resources) with its
// fallback list: DejaVu Sans for any missing glyph and Noto Color Emoji for the emoji.
namespace UiFont {

QString family();       // loads the font on first use; the fallback name when it fails
QStringList families(); // the interface font first, then the fallbacks
QFont font(int pixel_size, int weight = QFont::Normal);
// Reads the system's font configuration (its files and font lists), which the first text to be
// measured would otherwise read on the main thread. Safe on any thread, before the application
// object exists as well; nothing to do where the system has no fontconfig.
void read_system_config();

} // namespace UiFont
