#include "missing_module.h"

#include "distribution/modules.h"
#include "main_v2.h"
#include "platform/ui_font.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

MissingModule::MissingModule(MainV2 &root)
    : QObject(&root)
    , root(root)
{
}

void MissingModule::show()
{
    std::fputs("MODULE_REQUIRED: es-tr\n", stdout);
    std::fflush(stdout);

    // A dark panel of the game's own, the message over the download button. The message keeps
    // the height of its longest text, so the button stays where it is when the text changes.
    QFrame *box = root.dark_panel();
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(40, 32, 40, 32);
    layout->setSpacing(24);
    QLabel *title = root.label(QStringLiteral("Kolvey"), 30, Theme::ON_DARK);
    title->setAlignment(Qt::AlignCenter);
    message = root.label(
        QStringLiteral(
            "No se ha encontrado el módulo Español → Turco o no se ha podido verificar.\n"
            "Mantén la carpeta modules junto al juego.\nPuedes descargar el módulo abajo."),
        24, Theme::ON_DARK);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    message->setMinimumHeight(message->heightForWidth(900 - 80));
    download = root.button(
        QStringLiteral("Descargar módulo Español → Turco"), [this] { download_module(); }, true);
    download->setFont(UiFont::font(22));
    download->setMinimumHeight(56);
    // The caption with the theme's padding (14 px a side) and as much air again.
    download->setMinimumWidth(QFontMetrics(download->font()).horizontalAdvance(download->text()) +
                              2 * 14 + 56);
    layout->addWidget(title);
    layout->addWidget(message);
    layout->addWidget(download, 0, Qt::AlignHCenter);
    layout->addStretch();
    root.fixed(box, {350, 250}, {900, 400});
}

QCoro::Task<> MissingModule::download_module()
{
    if (!download || !download->isEnabled())
        co_return;
    download->setEnabled(false);
    message->setText(QStringLiteral("Descargando módulo de idioma…"));
    QPointer<MissingModule> self(this);
    const bool ok = co_await Modules::install(&root);
    if (!self)
        co_return;
    if (ok) {
        emit root.reload_requested();
        co_return;
    }
    if (message)
        message->setText(QStringLiteral(
            "No se ha podido descargar el módulo. Comprueba la conexión y vuelve a intentarlo."));
    if (download)
        download->setEnabled(true);
}
