#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

// One venue of the town: a shop, office, bus stop or garden spot with its keeper.
struct Venue {
    QString id;
    QString name;   // the sign name above the door
    QString tr, es; // the kind of place in each language
    QString person; // the keeper's first name
    QString role_tr, role_es;
    QString color; // accent colour, six hex digits
    QPoint door;   // where a walk to the venue ends; its reference point in the town
    QRect rect;    // the building's area; a press inside selects the venue
    QString task_tr, task_es;
    int chapter = 0;
    int index = 0; // 0 to 3 within the chapter, also the keeper index of the town

    QString role(const QString &language) const { return language == u"es" ? role_es : role_tr; }
    QString task(const QString &language) const { return language == u"es" ? task_es : task_tr; }
};

// The course: chapters and their venues (built in), the lessons of the mounted module, the
// answer rule and the glossary. Class-level only; the one piece of state is the current chapter,
// which the game session sets.
class Content {
public:
    static constexpr int CHAPTERS = 8;
    static inline int chapter = 1; // the current chapter, a number of the chapter table

    static const QMap<QString, QString> &LANGUAGES; // interface languages: code -> name

    // The current chapter's four venues in table order (an unknown chapter gives chapter 2's).
    static QList<const Venue *> venues();
    // The venue with that id in the current chapter, or nullptr.
    static const Venue *venue(const QString &id);
    // The venue with that id in any chapter, or nullptr.
    static const Venue *find_venue(const QString &id);
    static bool outdoor(const QString &id);
    static QStringList chapter_ids(int n);
    static QStringList all_ids();
    static int chapter_of(const QString &venue_id); // 0 when unknown

    static bool chapter_completed(const QStringList &completed, int n);
    static int completed_count(const QStringList &completed);

    static QString name_for(int n);
    // The district's name as the goal of a movement in Turkish ("Çınar Meydanı'na").
    static QString name_to_tr(int n);
    // The name a venue is shown by everywhere (its sign: "Ayna Kuaför"), in any chapter; the id
    // itself for an unknown one.
    static QString venue_name(const QString &id);
    static QString background_for(int n);
    static QString street_key(int n);
    static QPoint spawn_for(int n);
    // The number the player sees: 1–3 for chapters 1–3, n − 1 for 5–8, 0 for the garden.
    static int shown_number(int n);

    // The lessons: venue id -> array of three lesson records, or empty when the course's
    // learning language is another.
    static QJsonObject lessons_for(const QString &language = QStringLiteral("tr"));
    static QJsonObject lesson(const QString &venue_id, int step,
                              const QString &language = QStringLiteral("tr"));

    // The keys of the mounted course file's `section` object ("lessons", "quests") in the order
    // the file writes them, which is the course's own order; empty without a course.
    static QStringList course_order(const QString &section);

    // Lower case (I and İ give i), trimmed, without the marks . , ! ? ' ; : and with single
    // spaces: the form of glossary keys and of the words looked up in them.
    static QString normalize(const QString &value);
    // The answer rule (Answers::accepts): the typed answer and the accepted sentences folded alike.
    static bool accepts(const QJsonObject &lesson, const QString &answer);
    static QMap<QString, QString> vocabulary(const QString &language = QStringLiteral("es"));
    // The merged glossary of a lessons object: the first definition of a key, venue by venue in
    // `order` (the venues it leaves out follow in the built-in table's order).
    static QMap<QString, QString> glossary_of(const QJsonObject &lessons,
                                              const QStringList &order = {});
    // The line as rich text: each glossary word becomes a link whose target is its key.
    // Text is HTML-escaped; `link_style` is put into each <a> (for the theme's link colour).
    static QString linked_line(const QString &line, const QMap<QString, QString> &glossary,
                               const QString &link_style = {});
};
