/*
 * Turns error codes into text for the player through two fixed tables, each entry holding a
 * Turkish and a Spanish wording. Both lookups go the same way: find the code, then let the entry
 * pick the language. They part when the code is unknown: a reason falls back to a general wording,
 * while a join refusal comes back empty and leaves the choice of text to the caller.
 */
#include "service_errors.h"

#include <QHash>

namespace {

struct Words {
    // Turkish comes first: the tables and the fallback fill these two by position, so changing the
    // order here would swap the languages everywhere.
    QString tr, es;
    // Spanish needs exactly "es"; every other language code, an empty one included, reads Turkish.
    QString in(const QString &language) const { return language == u"es" ? es : tr; }
};

const QHash<QString, Words> &reasons()
{
    // Built on the first call and kept until the program ends. Each call returns the same table,
    // which is why an iterator from one call can be compared with the end from another.
    static const QHash<QString, Words> table{
        {QString(), {QStringLiteral("bağlantı"), QStringLiteral("conexión")}},
        {QStringLiteral("connection"), {QStringLiteral("bağlantı"), QStringLiteral("conexión")}},
        {QStringLiteral("busy"),
         {QStringLiteral("başka bir istek sürüyor"),
          QStringLiteral("hay otra solicitud en curso")}},
        {QStringLiteral("blocked"),
         {QStringLiteral("bu oyuncuyla iletişim engellendi"),
          QStringLiteral("el contacto con esta persona está bloqueado")}},
        {QStringLiteral("not_here"),
         {QStringLiteral("oyuncu artık bu mahallede değil"),
          QStringLiteral("esa persona ya no está en el barrio")}},
        {QStringLiteral("not_in_room"),
         {QStringLiteral("bir mahallede değilsin"), QStringLiteral("no estás en ningún barrio")}},
        {QStringLiteral("rate_limited"),
         {QStringLiteral("çok fazla istek; biraz bekleyip yeniden dene"),
          QStringLiteral("demasiadas solicitudes; espera un poco y vuelve a intentarlo")}},
        {QStringLiteral("request_expired"),
         {QStringLiteral("isteğin süresi doldu"), QStringLiteral("la solicitud ha caducado")}},
        {QStringLiteral("not_allowed"),
         {QStringLiteral("bu oyuncuyla arkadaş olamazsın"),
          QStringLiteral("no puedes añadir a esta persona a tus amigos")}},
        {QStringLiteral("invalid_target"),
         {QStringLiteral("bu oyuncuya şu anda ulaşılamıyor"),
          QStringLiteral("no se puede contactar con esa persona ahora")}},
        {QStringLiteral("login_required"),
         {QStringLiteral("oturumun kapandı"), QStringLiteral("tu sesión ha terminado")}},
        {QStringLiteral("no_shared_contact"),
         {QStringLiteral("son bir saatte bu oyuncuyla aynı mahallede ya da sohbette olmadın"),
          QStringLiteral("no has coincidido con esta persona en un barrio ni en un chat en la "
                         "última hora")}},
        {QStringLiteral("unavailable"),
         {QStringLiteral("hizmet şu anda kullanılamıyor"),
          QStringLiteral("el servicio no está disponible ahora")}},
    };
    return table;
}

// These are complete sentences, while the reasons are fragments to follow other text. The codes
// login_required, rate_limited and unavailable stand in both tables with different wording, so a
// change in what one of them means has to be made twice.
const QHash<QString, Words> &refusals()
{
    static const QHash<QString, Words> table{
        {QStringLiteral("room_full"),
         {QStringLiteral("Bu mahalle dolu. Başka bir mahalle numarası seç."),
          QStringLiteral("Este barrio está lleno. Elige otro número de sala.")}},
        {QStringLiteral("teacher_only"),
         {QStringLiteral("Gençler mahallesine yalnız onaylı öğretmenler girebilir."),
          QStringLiteral("Solo los profesores aprobados pueden entrar en el barrio de jóvenes.")}},
        {QStringLiteral("age_required"),
         {QStringLiteral("Mahalleye girmeden önce doğum tarihini girmelisin."),
          QStringLiteral("Antes de entrar en el barrio tienes que indicar tu fecha de "
                         "nacimiento.")}},
        {QStringLiteral("login_required"),
         {QStringLiteral("Oturumun kapandı. Yeniden giriş yap."),
          QStringLiteral("Tu sesión ha terminado. Vuelve a iniciar sesión.")}},
        {QStringLiteral("rate_limited"),
         {QStringLiteral("Çok fazla deneme oldu. Biraz bekleyip yeniden dene."),
          QStringLiteral("Demasiados intentos seguidos. Espera un poco y vuelve a intentarlo.")}},
        {QStringLiteral("unavailable"),
         {QStringLiteral("Hizmet şu anda kullanılamıyor. Biraz sonra yeniden dene."),
          QStringLiteral("El servicio no está disponible ahora. Vuelve a intentarlo más tarde.")}},
    };
    return table;
}

} // namespace

QString ServiceErrors::reason(const QString &code, const QString &language)
{
    // Searching with constFind tells a missing code from a present one without adding an entry or
    // copying both wordings.
    const auto found = reasons().constFind(code);
    if (found != reasons().constEnd())
        return found->in(language);
    // The fallback is a temporary entry, so that the language is chosen by the same rule as for a
    // known code.
    return Words{QStringLiteral("hizmet isteği kabul etmedi"),
                 QStringLiteral("el servicio no la ha aceptado")}
        .in(language);
}

QString ServiceErrors::join_refusal(const QString &code, const QString &language)
{
    const auto found = refusals().constFind(code);
    // For example, "room_full" with "es" gives the Spanish sentence about the full district, while
    // "busy", which only the reasons know, gives an empty string.
    return found != refusals().constEnd() ? found->in(language) : QString();
}
