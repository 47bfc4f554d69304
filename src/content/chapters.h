#pragma once

#include <QList>
#include <QPoint>
#include <QString>

// One district of the course. Everything that differs from chapter to chapter and that the
// rules or the screens decide by lives in this row: adding a chapter is a row here plus its
// venues, lessons and art.
struct Chapter {
    int number = 0;         // 1 to 8, the identity used in the profile, the files and the service
    int shown = 0;          // the number the player sees; 0 for the garden, which has none
    QString name;           // the district's name, shown in the frame and the travel tab
    QString background;     // the town picture's name
    QString street;         // the key of the street lines of the chapter data
    QPoint spawn;           // where the player stands on arrival
    int prerequisite = 0;   // the chapter whose four venues open this one; 0 for none
    int first_level = 0;    // the word levels this chapter opens, first to last; 0 for none,
    int last_level = 0;     //   a last level of 0 reaches every higher level
    QString bus_stop;       // the venue whose keeper offers the bus to other districts, or ""
    bool gate = false;      // reached through the garden gate of its prerequisite, not by bus
    bool compact = false;   // a later district: the bubbles are kept lower, the stop's on the right
    QString description_tr; // the district's places and topics, for the travel tab
    QString description_es;
};

// The chapter table and the rules read from it: the unlock chain, the fall-back of a saved
// chapter that is not open, the word bands and the bus stops. Class-level only.
class Chapters {
public:
    // Every chapter in number order.
    static const QList<Chapter> &all();
    // The chapter `n`, or nullptr when there is none.
    static const Chapter *find(int n);
    // The chapter `n`, or the first one when there is none.
    static const Chapter &row(int n);
    static bool exists(int n) { return find(n) != nullptr; }
    static int first() { return all().constFirst().number; }
    static int last() { return all().constLast().number; }

    // The chapters with a data file "data/chapter%d.json": every one after the first.
    static QList<int> data_files();
    // The chapters the bus serves, in table order.
    static QList<int> bus_districts();
    // The bus stop venues of every chapter, and the ones of the later districts.
    static QStringList bus_stops();
    static bool compact_stop(const QString &venue);
    // The chapter whose word band holds `level`; 0 when none does.
    static int band_of(int level);
    // The chapter of the first word band after the always open one: its chapter opens the
    // practice of every later band as well.
    static int word_gate();
};
