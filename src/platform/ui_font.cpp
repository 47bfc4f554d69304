#include "ui_font.h"

#include <QFontDatabase>

#if KOLVEY_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace UiFont {

QString family()
{
    static const QString loaded = [] {
        const int id =
            QFontDatabase::addApplicationFont(QStringLiteral(":/assets/ui/kolvey-symbols.ttf"));
        const QStringList names =
            id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return names.isEmpty() ? QStringLiteral("DejaVu Sans") : names.first();
    }();
    return loaded;
}

QStringList families()
{
    return {family(), QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Color Emoji")};
}

QFont font(int pixel_size, int weight)
{
    QFont f;
    f.setFamilies(families());
    f.setPixelSize(pixel_size);
    f.setWeight(QFont::Weight(weight));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void read_system_config()
{
#if KOLVEY_FONTCONFIG
    // The library keeps one configuration for the process and makes it once, whoever asks
    // first; the font database asks for the same one later.
    FcInit();
#endif
}

} // namespace UiFont
