/*
 * Keeps the districts as one constant table and answers the course's questions by scanning it.
 * make() converts the literals, table() owns the rows, and the public functions filter on single
 * columns: gate, bus stop, compact flag or word levels. Row order matters, because the first and
 * last chapter, the order of the returned lists and word_gate() are all taken from it.
 */
#include "chapters.h"

#include <QStringList>

namespace {

// The arguments follow the member order of Chapter, since the result is filled by position.
// Neighbours of one type, such as the three level and prerequisite numbers or the two flags, can
// be swapped without a compile error.
Chapter make(int number, int shown, const char16_t *name, const char16_t *background,
             const char16_t *street, QPoint spawn, int prerequisite, int first_level,
             int last_level, const char16_t *bus_stop, bool gate, bool compact,
             const char16_t *description_tr, const char16_t *description_es)
{
    return {number,
            shown,
            QString::fromUtf16(name),
            QString::fromUtf16(background),
            QString::fromUtf16(street),
            spawn,
            prerequisite,
            first_level,
            last_level,
            QString::fromUtf16(bus_stop),
            gate,
            compact,
            QString::fromUtf16(description_tr),
            QString::fromUtf16(description_es)};
}

// Built once on first use and never changed, which is why find() and row() may return pointers and
// references into it.
const QList<Chapter> &table()
{
    static const QList<Chapter> rows = {
        make(1, 1, u"Çınar Meydanı", u"street", u"maple", {550, 710}, 0, 1, 7, u"bus", false, false,
             u"Manav, kafe, kuaför ve otobüs durağı. Selamlaşma, sayılar, sipariş vermek ve "
             u"randevu almak.",
             u"Frutería, cafetería, peluquería y parada de autobús. Saludos, números, pedir algo y "
             u"concertar una cita."),
        make(2, 2, u"Dere Mahallesi", u"riverside", u"riverside", {1100, 620}, 1, 0, 0, u"station",
             false, false,
             u"Fırın, kitabevi, çiçekçi ve tren istasyonu. Ekmek almak, kitap sormak, renkler ve "
             u"tren saatleri.",
             u"Panadería, librería, floristería y estación de tren. Comprar pan, preguntar por un "
             u"libro, los colores y los horarios de tren."),
        make(3, 3, u"Çamlık Bahçesi", u"oakwood", u"oakwood", {1050, 740}, 2, 8, 10, u"garden_stop",
             false, false,
             u"Müze, postane, bisikletçi ve bahçe durağı. Açılış saatleri, mektup göndermek ve yol "
             u"tarifi.",
             u"Museo, oficina de correos, tienda de bicicletas y parada del jardín. Horarios de "
             u"apertura, enviar una carta y pedir indicaciones."),
        make(4, 0, u"Botanik Bahçesi", u"botanical", u"botanical", {440, 560}, 3, 11, 12, u"", true,
             false, u"", u""),
        make(5, 4, u"Liman Mahallesi", u"harbour", u"harbour", {1050, 650}, 3, 13, 14,
             u"harbour_stop", false, true,
             u"Liman ofisi, lokanta, giyim mağazası ve liman durağı. Yemek siparişi, kıyafet "
             u"denemek ve bilet sormak.",
             u"Oficina del puerto, restaurante, tienda de ropa y parada del puerto. Pedir la "
             u"comida, probarse ropa y preguntar por los boletos."),
        make(6, 5, u"Tepe Meydanı", u"hillcrest", u"hillcrest", {1100, 720}, 5, 15, 17,
             u"hillcrest_stop", false, true,
             u"Otel, kütüphane, tamirci ve tepe durağı. Oda ayırtmak, kitap ödünç almak ve bir "
             u"arızayı anlatmak.",
             u"Hotel, biblioteca, taller de reparaciones y parada de la colina. Reservar una "
             u"habitación, pedir un libro prestado y explicar una avería."),
        make(7, 6, u"Porsuk Kıyısı", u"southbank", u"southbank", {1050, 740}, 6, 18, 21,
             u"southbank_stop", false, true,
             u"Sahaf, turizm danışma, tiyatro ve kıyı durağı. Eski kitaplar, şehir turu ve tiyatro "
             u"bileti.",
             u"Librería de viejo, oficina de turismo, teatro y parada de la orilla. Libros "
             u"antiguos, la visita por la ciudad y entradas de teatro."),
        make(8, 7, u"Tarihî Çarşı", u"shambles", u"shambles", {1050, 740}, 7, 22, 0,
             u"shambles_stop", false, true,
             u"Çikolatacı, terzi, antikacı ve çarşı durağı. Tatlı seçmek, pantolon kısalttırmak, "
             u"pazarlık ve eve dönüş otobüsü.",
             u"Chocolatería, sastrería, tienda de antigüedades y parada del mercado. Elegir "
             u"dulces, acortar un pantalón, regatear y el autobús de vuelta a casa."),
    };
    return rows;
}

} // namespace

const QList<Chapter> &Chapters::all()
{
    return table();
}

const Chapter *Chapters::find(int n)
{
    for (const Chapter &c : table())
        if (c.number == n)
            return &c;
    return nullptr;
}

// Never fails: an unknown number such as 0 or 9 gives the first row, chapter 1. Use find() where
// an absent chapter has to be noticed.
const Chapter &Chapters::row(int n)
{
    const Chapter *c = find(n);
    return c ? *c : table().constFirst();
}

QList<int> Chapters::data_files()
{
    QList<int> out;
    for (const Chapter &c : table())
        if (c.number != first())
            out << c.number;
    return out;
}

// Filters on gate alone, while bus_stops() filters on the stop's name. The two agree because the
// garden row sets gate and leaves its stop empty; a new row has to keep them in step.
QList<int> Chapters::bus_districts()
{
    QList<int> out;
    for (const Chapter &c : table())
        if (!c.gate)
            out << c.number;
    return out;
}

QStringList Chapters::bus_stops()
{
    QStringList out;
    for (const Chapter &c : table())
        if (!c.bus_stop.isEmpty())
            out << c.bus_stop;
    return out;
}

bool Chapters::compact_stop(const QString &venue)
{
    // An empty venue matches the garden's empty stop by name, but that row is not compact, so the
    // answer is still false.
    for (const Chapter &c : table())
        if (c.compact && c.bus_stop == venue)
            return true;
    return false;
}

// Returns the first band that contains the level: 9 falls in 8 to 10 and gives chapter 3, and 30
// gives chapter 8, whose band is open at the top.
int Chapters::band_of(int level)
{
    // Remembers the band with the smallest first level, so that a level below all of them, such as
    // 0, gives chapter 1 instead of 0.
    const Chapter *lowest = nullptr;
    for (const Chapter &c : table()) {
        // Skips chapters that open no words, such as chapter 2; without this their 0 to 0 would
        // act as a band holding every level.
        if (c.first_level == 0)
            continue;
        if (!lowest || c.first_level < lowest->first_level)
            lowest = &c;
        if (level >= c.first_level && (c.last_level == 0 || level <= c.last_level))
            return c.number;
    }
    // Below every band: the always open one.
    return lowest && level < lowest->first_level ? lowest->number : 0;
}

// Returns the second row that has a word band. Chapter 1 is the first and chapter 2 has none, so
// the answer is 3; with fewer than two bands it is 0.
int Chapters::word_gate()
{
    bool first_band = true;
    for (const Chapter &c : table()) {
        if (c.first_level == 0)
            continue;
        if (!first_band)
            return c.number;
        first_band = false;
    }
    return 0;
}
