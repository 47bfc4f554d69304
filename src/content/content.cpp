/*
 * Holds the built-in table of venues and answers questions about it by id, by chapter and by a
 * player's progress. It joins that table with the chapter rows from Chapters and with the lessons
 * of the course that Modules hands out. The venue pointers it returns point into one static list
 * that is never changed, so they stay valid while the program runs. venues(), venue() and
 * completed_count() depend on the shared current chapter; find_venue() and the lookups that take a
 * chapter number don't. Glossary data flows from lessons_for() and course_order() through
 * glossary_of() to linked_line(), which uses normalize() to form its lookup keys.
 */
#include "content.h"

#include "answers.h"
#include "chapters.h"
#include "distribution/modules.h"
#include "json_order.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QSet>

namespace {

// Arguments are matched by position only, and neighbouring ones share a type, so swapping a
// Turkish and a Spanish text still compiles. The rectangle is x, y, width, height: {155, 130, 410,
// 295} covers x from 155 to 564 and y from 130 to 424.
Venue make(int chapter, int index, const char16_t *id, const char16_t *name, const char16_t *tr,
           const char16_t *es, const char16_t *person, const char16_t *role_tr,
           const char16_t *role_es, const char16_t *color, QPoint door, QRect rect,
           const char16_t *task_tr, const char16_t *task_es)
{
    Venue v;
    v.id = QString::fromUtf16(id);
    v.name = QString::fromUtf16(name);
    v.tr = QString::fromUtf16(tr);
    v.es = QString::fromUtf16(es);
    v.person = QString::fromUtf16(person);
    v.role_tr = QString::fromUtf16(role_tr);
    v.role_es = QString::fromUtf16(role_es);
    v.color = QString::fromUtf16(color);
    v.door = door;
    v.rect = rect;
    v.task_tr = QString::fromUtf16(task_tr);
    v.task_es = QString::fromUtf16(task_es);
    v.chapter = chapter;
    v.index = index;
    return v;
}

// The 32 venues in chapter order; the order within a chapter is the keeper index of the town.
const QList<Venue> &venue_table()
{
    // Built on the first call and constant from then on. The lookups below hand out addresses of
    // its elements, so nothing may make this list grow, shrink or be rebuilt at run time.
    static const QList<Venue> table = {
        make(1, 0, u"market", u"Yıldız Manav", u"manav", u"frutería", u"Mehmet", u"manav",
             u"frutero", u"e07a5f", {350, 470}, {155, 130, 410, 295}, u"Meyve al.",
             u"Compra fruta."),
        make(1, 1, u"cafe", u"Köşe Kafe", u"kafe", u"cafetería", u"Elif", u"barista", u"camarera",
             u"b5835a", {590, 490}, {600, 130, 410, 295}, u"Bir içecek ısmarla.",
             u"Pide una bebida."),
        make(1, 2, u"salon", u"Ayna Kuaför", u"kuaför", u"peluquería", u"Zeynep", u"kuaför",
             u"peluquera", u"c86b98", {1230, 470}, {1050, 130, 420, 295},
             u"Saç kesimi için randevu al.", u"Pide cita para cortarte el pelo."),
        make(1, 3, u"bus", u"Meydan Durağı", u"otobüs durağı", u"parada de autobús", u"Kemal",
             u"bilet görevlisi", u"taquillero", u"3d85c6", {1090, 710}, {1140, 590, 360, 170},
             u"Bilet al ve otobüse bin.", u"Compra un boleto y sube al autobús."),

        make(2, 0, u"bakery", u"Altın Fırın", u"fırın", u"panadería", u"Hasan", u"fırıncı",
             u"panadero", u"d4a24c", {390, 470}, {270, 130, 345, 295}, u"Ekmek al.",
             u"Compra pan."),
        make(2, 1, u"bookshop", u"Sayfa Kitabevi", u"kitabevi", u"librería", u"Ayşe", u"kitapçı",
             u"librera", u"6a8caf", {810, 470}, {625, 130, 360, 295}, u"Bir kitap bul.",
             u"Encuentra un libro."),
        make(2, 2, u"florist", u"Lale Çiçekçi", u"çiçekçi", u"floristería", u"Selin", u"çiçekçi",
             u"florista", u"d96c8a", {1180, 470}, {1000, 130, 330, 295}, u"Bir buket seç.",
             u"Elige un ramo."),
        make(2, 3, u"station", u"Dere İstasyonu", u"istasyon", u"estación", u"Murat",
             u"gişe memuru", u"taquillero", u"5b8c5a", {1320, 650}, {1370, 460, 230, 200},
             u"Tren saatini sor.", u"Pregunta el horario del tren."),

        make(3, 0, u"museum", u"Şehir Müzesi", u"müze", u"museo", u"Deniz", u"müze rehberi",
             u"guía del museo", u"8e7cc3", {535, 535}, {280, 80, 460, 420},
             u"Açılış saatlerini sor.", u"Pregunta el horario de apertura."),
        make(3, 1, u"postoffice", u"Çamlık Postanesi", u"postane", u"oficina de correos", u"Gül",
             u"posta memuru", u"empleada de correos", u"e6b422", {960, 555}, {750, 140, 415, 365},
             u"Bir mektup gönder.", u"Envía una carta."),
        make(3, 2, u"cycle", u"Pedal Bisiklet", u"bisikletçi", u"tienda de bicicletas", u"Emre",
             u"bisiklet tamircisi", u"mecánico de bicis", u"4f9d8e", {1290, 565},
             {1175, 140, 400, 375}, u"Bir bisiklet kirala.", u"Alquila una bicicleta."),
        make(3, 3, u"garden_stop", u"Bahçe Durağı", u"otobüs durağı", u"parada de autobús", u"Ali",
             u"durak görevlisi", u"encargado de la parada", u"3d85c6", {1230, 730},
             {1340, 530, 240, 255}, u"Bahçenin yolunu sor.", u"Pregunta el camino al jardín."),

        make(4, 0, u"garden_guide", u"Rehber Kulübesi", u"rehber kulübesi", u"caseta de guías",
             u"Aylin", u"bahçe rehberi", u"guía del jardín", u"6aa84f", {350, 510},
             {75, 210, 270, 175}, u"Bahçe haritasını iste.", u"Pide el mapa del jardín."),
        make(4, 1, u"glasshouse", u"Büyük Sera", u"sera", u"invernadero", u"Can", u"bahçıvan",
             u"jardinero", u"76a5af", {850, 450}, {660, 70, 460, 270}, u"Bitkiler hakkında sor.",
             u"Pregunta por las plantas."),
        make(4, 2, u"lily_pond", u"Nilüfer Gölü", u"gölet", u"estanque", u"Merve", u"biyolog",
             u"bióloga", u"45818e", {870, 600}, {1080, 400, 490, 200}, u"Göldeki hayvanları öğren.",
             u"Aprende sobre los animales del estanque."),
        make(4, 3, u"picnic_lawn", u"Piknik Çayırı", u"piknik alanı", u"zona de pícnic", u"Burak",
             u"park görevlisi", u"guarda del parque", u"93c47d", {1150, 730}, {1500, 650, 285, 165},
             u"Piknik kurallarını sor.", u"Pregunta las normas del pícnic."),

        make(5, 0, u"harbour_office", u"Liman Ofisi", u"liman ofisi", u"oficina del puerto",
             u"Sevgi", u"liman memuru", u"empleada del puerto", u"3c78d8", {430, 530},
             {240, 140, 370, 350}, u"Vapur bileti al.", u"Compra un boleto de barco."),
        make(5, 1, u"harbour_diner", u"Martı Lokantası", u"lokanta", u"restaurante", u"Yusuf",
             u"aşçı", u"cocinero", u"cc4125", {810, 530}, {650, 140, 370, 355},
             u"Öğle yemeği sipariş et.", u"Pide la comida."),
        make(5, 2, u"clothes", u"Rüzgâr Giyim", u"giyim mağazası", u"tienda de ropa", u"Derya",
             u"satış danışmanı", u"dependienta", u"a64d79", {1210, 530}, {1060, 140, 350, 365},
             u"Bir mont dene.", u"Pruébate un abrigo."),
        make(5, 3, u"harbour_stop", u"Liman Durağı", u"otobüs durağı", u"parada de autobús", u"Cem",
             u"otobüs şoförü", u"conductor de autobús", u"3d85c6", {1330, 670},
             {1390, 480, 170, 180}, u"Otobüs saatini sor.", u"Pregunta la hora del autobús."),

        make(6, 0, u"hillcrest_hotel", u"Tepe Otel", u"otel", u"hotel", u"Nihan", u"resepsiyonist",
             u"recepcionista", u"c27ba0", {310, 530}, {110, 170, 395, 320}, u"Bir oda ayırt.",
             u"Reserva una habitación."),
        make(6, 1, u"hillcrest_library", u"Tepe Kütüphanesi", u"kütüphane", u"biblioteca", u"Esra",
             u"kütüphaneci", u"bibliotecaria", u"674ea7", {785, 530}, {540, 110, 450, 380},
             u"Kütüphane kartı çıkar.", u"Hazte el carné de la biblioteca."),
        make(6, 2, u"hillcrest_repair", u"Usta Tamir", u"tamirci", u"taller de reparaciones",
             u"Okan", u"tamirci", u"técnico", u"999999", {1160, 530}, {1030, 190, 335, 300},
             u"Telefonunu tamire ver.", u"Lleva tu teléfono a reparar."),
        make(6, 3, u"hillcrest_stop", u"Tepe Durağı", u"otobüs durağı", u"parada de autobús",
             u"Serkan", u"otobüs şoförü", u"conductor de autobús", u"3d85c6", {1360, 680},
             {1390, 380, 200, 240}, u"Aktarmayı sor.", u"Pregunta por el transbordo."),

        make(7, 0, u"southbank_books", u"Kıyı Sahaf", u"sahaf", u"librería de viejo", u"Canan",
             u"sahaf", u"librera de viejo", u"b45f06", {310, 570}, {60, 290, 475, 235},
             u"Eski bir kitap ara.", u"Busca un libro antiguo."),
        make(7, 1, u"southbank_info", u"Turizm Danışma", u"turizm danışma", u"oficina de turismo",
             u"Buse", u"danışma görevlisi", u"informadora turística", u"0b5394", {795, 575},
             {585, 285, 450, 255}, u"Şehir turu hakkında bilgi al.",
             u"Infórmate sobre la visita por la ciudad."),
        make(7, 2, u"southbank_theatre", u"Porsuk Tiyatrosu", u"tiyatro", u"teatro", u"Tolga",
             u"gişe görevlisi", u"taquillero", u"990000", {1500, 560}, {1060, 140, 340, 385},
             u"Oyun için bilet al.", u"Compra una entrada para la obra."),
        make(7, 3, u"southbank_stop", u"Kıyı Durağı", u"otobüs durağı", u"parada de autobús",
             u"Orhan", u"otobüs şoförü", u"conductor de autobús", u"3d85c6", {1360, 690},
             {1420, 370, 175, 205}, u"Son otobüsü sor.", u"Pregunta por el último autobús."),

        make(8, 0, u"shambles_chocolate", u"Kakao Evi", u"çikolatacı", u"chocolatería", u"Hülya",
             u"çikolatacı", u"chocolatera", u"783f04", {240, 610}, {30, 220, 370, 350},
             u"Hediye için çikolata seç.", u"Elige bombones para regalar."),
        make(8, 1, u"shambles_tailor", u"İğne İplik Terzi", u"terzi", u"sastrería", u"Sibel",
             u"terzi", u"sastra", u"20124d", {660, 590}, {450, 270, 330, 275},
             u"Pantolonunu kısalttır.", u"Haz que te acorten el pantalón."),
        make(8, 2, u"shambles_antiques", u"Eski Zaman Antika", u"antikacı",
             u"tienda de antigüedades", u"Rıza", u"antikacı", u"anticuario", u"7f6000", {1010, 600},
             {820, 245, 340, 305}, u"Bir saatin fiyatını sor.", u"Pregunta el precio de un reloj."),
        make(8, 3, u"shambles_stop", u"Çarşı Durağı", u"otobüs durağı", u"parada de autobús",
             u"Levent", u"otobüs şoförü", u"conductor de autobús", u"3d85c6", {1360, 690},
             {1230, 240, 290, 350}, u"Eve dönüş otobüsünü sor.",
             u"Pregunta por el autobús de vuelta a casa."),
    };
    return table;
}

// Gives the rows of one chapter in table order, as pointers into the table rather than copies. A
// number that no row carries gives an empty list.
QList<const Venue *> chapter_venues(int n)
{
    QList<const Venue *> out;
    // The loop variable has to stay a reference: with a copy, the address stored below would
    // belong to a temporary that is gone after each round.
    for (const Venue &v : venue_table())
        if (v.chapter == n)
            out << &v;
    return out;
}

// QMap sorts by key, so iterating gives "es" before "tr" whatever the order written here.
const QMap<QString, QString> INTERFACE_LANGUAGES = {
    {QStringLiteral("tr"), QStringLiteral("Türkçe")},
    {QStringLiteral("es"), QStringLiteral("Español")},
};

} // namespace

// Only a reference to the map above, not a second copy. The map is filled during static
// initialisation, so static initialisers in other source files can't count on its contents.
const QMap<QString, QString> &Content::LANGUAGES = INTERFACE_LANGUAGES;

// Reads the shared current chapter at each call, so a list fetched earlier doesn't follow a later
// chapter change. The fallback affects only the list returned; the chapter variable itself is left
// as it is.
QList<const Venue *> Content::venues()
{
    // An unknown chapter shows the second district, as the town's map does.
    return chapter_venues(Chapters::exists(chapter) ? chapter : 2);
}

// Searches only what venues() gives. While chapter 1 is current, "museum" yields nullptr here
// although find_venue() finds it in chapter 3.
const Venue *Content::venue(const QString &id)
{
    for (const Venue *v : venues())
        if (v->id == id)
            return v;
    return nullptr;
}

// Independent of the current chapter. The first match wins, so ids must be unique across the whole
// table and not just within one chapter.
const Venue *Content::find_venue(const QString &id)
{
    for (const Venue &v : venue_table())
        if (v.id == id)
            return &v;
    return nullptr;
}

// The list is kept by hand and isn't derived from the venue table: a new outdoor venue has to be
// added here too, or it counts as indoors, as does an unknown id. All four venues of chapter 4 are
// in it, the glasshouse included.
bool Content::outdoor(const QString &id)
{
    static const QStringList OUTDOOR = {
        QStringLiteral("bus"),
        QStringLiteral("station"),
        QStringLiteral("garden_stop"),
        QStringLiteral("garden_guide"),
        QStringLiteral("glasshouse"),
        QStringLiteral("lily_pond"),
        QStringLiteral("picnic_lawn"),
        QStringLiteral("harbour_stop"),
        QStringLiteral("hillcrest_stop"),
        QStringLiteral("southbank_stop"),
        QStringLiteral("shambles_stop"),
    };
    return OUTDOOR.contains(id);
}

// Has no fallback, unlike venues(): an unknown number gives an empty list, and chapter_completed()
// relies on that.
QStringList Content::chapter_ids(int n)
{
    QStringList ids;
    for (const Venue *v : chapter_venues(n))
        ids << v->id;
    return ids;
}

// The order is that of the table, chapter by chapter. glossary_of() uses it to rank venues that
// its caller's order leaves out.
QStringList Content::all_ids()
{
    QStringList ids;
    for (const Venue &v : venue_table())
        ids << v.id;
    return ids;
}

// Zero can stand for "unknown" because the chapters in the table run from 1 to 8.
int Content::chapter_of(const QString &venue_id)
{
    const Venue *v = find_venue(venue_id);
    return v ? v->chapter : 0;
}

// Looks for each venue of the chapter in the completed list. Ids from other chapters and
// duplicates in that list make no difference.
bool Content::chapter_completed(const QStringList &completed, int n)
{
    const QStringList ids = chapter_ids(n);
    // Without this test the loop below would have nothing to reject, and a chapter number without
    // venues would count as completed.
    if (ids.isEmpty())
        return false;
    for (const QString &id : ids)
        if (!completed.contains(id))
            return false;
    return true;
}

// Counts the current chapter's venues and not the entries of the list, so an id that is listed
// twice adds one. The result lies between 0 and 4.
int Content::completed_count(const QStringList &completed)
{
    int count = 0;
    for (const Venue *v : venues())
        count += completed.contains(v->id) ? 1 : 0;
    return count;
}

QString Content::name_for(int n)
{
    return Chapters::row(n).name;
}

// Builds the ending from the last word alone. "Mahallesi" has "i" as its last vowel, which gives
// "e", and is a possessive head, which gives "n": the result ends in "Mahallesi'ne". A last word
// such as "Durak" ends in a consonant and takes no buffer: "Durak'a".
QString Content::name_to_tr(int n)
{
    // The dative follows the last word: a possessive ending (Meydan-ı, Mahalle-si) takes the
    // buffer "n", a bare vowel the buffer "y"; the vowel of the ending follows the last vowel.
    const QString name = name_for(n);
    // A name without a space is its own last word, since section() then returns the whole string.
    const QString last = name.section(u' ', -1);
    // Spelling alone can't tell a possessive ending from a bare vowel, so these words are listed.
    // A new district whose last word is a possessive needs an entry here, spelled exactly as in
    // its name, or it gets "y" in place of "n".
    static const QStringList possessive_heads = {
        QStringLiteral("Meydanı"), QStringLiteral("Mahallesi"), QStringLiteral("Bahçesi"),
        QStringLiteral("Kıyısı")};
    // Stays "a" when the last word holds none of the eight vowels, an empty word included.
    QChar vowel = u'a';
    // Runs from the end so that the last vowel decides: "Bahçesi" stops at the final "i" and never
    // reaches the "a".
    for (qsizetype i = last.size() - 1; i >= 0; --i) {
        if (QStringLiteral("aıou").contains(last[i].toLower())) {
            vowel = u'a';
            break;
        }
        if (QStringLiteral("eiöü").contains(last[i].toLower())) {
            vowel = u'e';
            break;
        }
    }
    const bool ends_in_vowel =
        !last.isEmpty() && QStringLiteral("aıoueiöü").contains(last.back().toLower());
    // The consonant case has to come first, because the list of heads matters only for words that
    // end in a vowel.
    const QString buffer = !ends_in_vowel                    ? QString()
                           : possessive_heads.contains(last) ? QStringLiteral("n")
                                                             : QStringLiteral("y");
    return name + u'\'' + buffer + vowel;
}

QString Content::venue_name(const QString &id)
{
    const Venue *v = find_venue(id);
    return v ? v->name : id;
}
QString Content::background_for(int n)
{
    return Chapters::row(n).background;
}
QString Content::street_key(int n)
{
    return Chapters::row(n).street;
}
QPoint Content::spawn_for(int n)
{
    return Chapters::row(n).spawn;
}
int Content::shown_number(int n)
{
    return Chapters::row(n).shown;
}

// A course teaches one language, so at most one code gets lessons back. An empty course object has
// no "learning" value, which reads as an empty string, so asking for "tr" or "es" then gives an
// empty object as well.
QJsonObject Content::lessons_for(const QString &language)
{
    const QJsonObject course = Modules::data();
    if (course.value(u"learning").toString() != language)
        return {};
    return course.value(u"lessons").toObject();
}

// Steps count from 0. Each part of the chain accepts missing data: an unknown venue reads as an
// empty array, and a step outside the array reads as an undefined value, so the caller gets an
// empty record and no crash.
QJsonObject Content::lesson(const QString &venue_id, int step, const QString &language)
{
    return lessons_for(language).value(venue_id).toArray().at(step).toObject();
}

// A QJsonObject sorts its keys and so loses the order written in the file. That is why the raw
// text of course.json is read a second time here and handed to JsonOrder.
QStringList Content::course_order(const QString &section)
{
    // Read from the file once per parsed course: the parsed object is shared, so comparing it
    // with the one the orders were read for is cheap while the course stays the same.
    struct Orders {
        QJsonObject course;
        QHash<QString, QStringList> sections;
    };
    // One cache for the whole process, replaced without a lock, so calls belong on one thread.
    static Orders cached;
    const QJsonObject course = Modules::data();
    // Returns before the cache is touched: if the course goes away and the same one comes back,
    // the orders already read are used again.
    if (course.isEmpty())
        return {};
    if (cached.course != course) {
        // The course is stored before the file is read, so a file that doesn't open isn't tried
        // again until the course changes.
        cached = Orders{course, {}};
        QFile file(Modules::resource(QStringLiteral("course.json")));
        const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        // Both sections are taken from the same read of the text, so asking for the second one
        // costs no further file access.
        for (const QString &name : {QStringLiteral("lessons"), QStringLiteral("quests")})
            cached.sections.insert(name, JsonOrder::keys(text, {name}));
    }
    const auto it = cached.sections.constFind(section);
    if (it != cached.sections.constEnd())
        return *it;
    // Reached only for a section other than the two cached ones; its keys come from the parsed
    // object, with no order from the file to go by.
    return JsonOrder::ordered_keys(course.value(section).toObject(), {});
}

// Works in four steps: lower-case, trim, drop the marks, then join runs of spaces. "İstanbul'da"
// becomes "istanbulda", and " Merhaba,  Dünya! " becomes "merhaba dünya". Glossary lookups compare
// this form exactly, so a change here must be matched by the keys in the course.
QString Content::normalize(const QString &value)
{
    // Simple one-to-one lower-casing, code point by code point: QString::toLower() turns "İ"
    // into "i" + U+0307, and a Turkish locale would turn "I" into the dotless "ı".
    QString lower;
    lower.reserve(value.size());
    // Going through UCS-4 keeps a character outside the basic plane in one piece; as QChars it
    // would be mapped as two separate surrogates.
    for (const char32_t cp : value.toUcs4()) {
        const char32_t mapped = cp == 0x130 ? U'i' : QChar::toLower(cp);
        lower.append(QString::fromUcs4(&mapped, 1));
    }

    qsizetype begin = 0, end = lower.size();
    // Codes up to 32 cover the space, the tab, line breaks and the other control characters. For a
    // blank text begin runs up to end, the second loop doesn't start and the result is empty.
    while (begin < end && lower.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && lower.at(end - 1).unicode() <= 32)
        --end;

    QString out;
    out.reserve(end - begin);
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = lower.at(i);
        // Marks vanish without leaving a space, so the parts around an apostrophe join into one
        // word. 0x2019 is the curly apostrophe, which has to give the same key as the straight
        // one.
        switch (c.unicode()) {
        case u'.':
        case u',':
        case u'!':
        case u'?':
        case u'\'':
        case u';':
        case u':':
        case 0x2019:
            continue;
        default:
            out.append(c);
        }
    }
    // Comes after the marks are gone, because dropping a mark that stands alone leaves two spaces:
    // "evet , hayır". One pass only halves a run, four spaces to two, so it repeats until no pair
    // is left.
    while (out.contains(QStringLiteral("  ")))
        out.replace(QStringLiteral("  "), QStringLiteral(" "));
    return out;
}

bool Content::accepts(const QJsonObject &lesson, const QString &answer)
{
    return Answers::accepts(lesson, answer);
}

// Passes the file's venue order along with the lessons, since the lessons object alone has only
// sorted keys. When the course teaches another language the lessons are empty, and so is the
// glossary.
QMap<QString, QString> Content::vocabulary(const QString &language)
{
    return glossary_of(lessons_for(language), course_order(QStringLiteral("lessons")));
}

// Ranks venues in three tiers: the given order, then the built-in table, then any remaining lesson
// keys in sorted order. With no order given, a word defined in both "cafe" and "bakery" takes its
// meaning from "cafe", which the table lists first, although "bakery" sorts first.
QMap<QString, QString> Content::glossary_of(const QJsonObject &lessons, const QStringList &order)
{
    QMap<QString, QString> glossary;
    // QJsonObject keeps its keys sorted: the first definition of a word is decided by the
    // course file's venue order, which the caller reads from the file, then the venue table's.
    QStringList venues = order;
    // Mirrors the venues list for quick membership tests; add() updates both together so that they
    // can't drift apart.
    QSet<QString> listed(venues.begin(), venues.end());
    const auto add = [&](const QString &id) {
        if (!listed.contains(id)) {
            listed.insert(id);
            venues << id;
        }
    };
    for (const QString &id : all_ids())
        add(id);
    // Takes in lessons whose id the built-in table doesn't have, so their words aren't lost.
    for (const QString &key : lessons.keys())
        add(key);
    for (const QString &venue : std::as_const(venues)) {
        for (const QJsonValue &step : lessons.value(venue).toArray()) {
            const QJsonObject words = step.toObject().value(u"words").toObject();
            // QMap::insert() would overwrite an earlier entry, so the contains() test is what
            // makes the first definition win. Keys are stored as the course writes them and must
            // already be in the form normalize() gives, or linked_line() won't find them.
            for (auto w = words.begin(); w != words.end(); ++w)
                if (!glossary.contains(w.key()))
                    glossary.insert(w.key(), w.value().toString());
        }
    }
    return glossary;
}

// Looks up each piece in normalized form but shows it as written: with the key "merhaba", the
// piece "Merhaba," becomes a link to merhaba whose visible text keeps its capital and comma. The
// style goes in without escaping, so the caller must pass text that is valid inside a quoted
// attribute.
QString Content::linked_line(const QString &line, const QMap<QString, QString> &glossary,
                             const QString &link_style)
{
    QString out;
    // The split keeps empty pieces, so a double space in the line stays one in the result. Pieces
    // are looked up singly, so only one-word keys can match.
    for (const QString &piece : line.split(QLatin1Char(' '))) {
        const QString key = normalize(piece);
        if (glossary.contains(key)) {
            out += QStringLiteral("<a href=\"") + key.toHtmlEscaped() + QStringLiteral("\"") +
                   (link_style.isEmpty() ? QString()
                                         : QStringLiteral(" style=\"") + link_style + u'"') +
                   u'>' + piece.toHtmlEscaped() + QStringLiteral("</a>");
        } else {
            out += piece.toHtmlEscaped();
        }
        // Added after the last piece too: the result ends in a space, and an empty line gives a
        // single space.
        out += u' ';
    }
    return out;
}
