#include "account_screen.h"

#include "main_v2.h"

#include <QLabel>
#include <QVBoxLayout>

AccountScreen::AccountScreen(MainV2 &root)
    : Screen(root)
{
}

QStringList AccountScreen::tabs() const { return {Tab::ACCOUNT}; }

void AccountScreen::render(const QString &)
{
    root.heading(root.t(QStringLiteral("Vantoro hesabı ve sıralama"), QStringLiteral("Cuenta de Vantoro y clasificación")));
    root.side->addWidget(root.paragraph(root.t(QStringLiteral("Bu Windows sürümünde çevrimdışı çalışıyorsun. Hesap ve resmî sıralama, çevrimiçi sürümle açılacak. Mevcut Vantoro hesabın kullanılacak; yeniden üye olman gerekmeyecek."),
                                QStringLiteral("Estás practicando sin conexión en esta vista previa. Las cuentas y las clasificaciones oficiales se abrirán al publicarse. Se usará tu cuenta de Vantoro; no necesitas registrarte de nuevo.")),
                              17));
}
