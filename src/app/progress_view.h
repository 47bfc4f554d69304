#pragma once

#include "content/word_game.h"
#include "profile/profile.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>

// The figures of the progress view, read from a profile: what is done in each district, the
// recent days of the daily log and the words waiting for practice.
namespace ProgressFigures {

struct District {
    int number = 0;
    QString name;
    bool open = false;
    bool current = false;
    int talks_done = 0, talks = 0;
    int quests_done = 0, quests = 0;
    int words_done = 0, words = 0;
};

// Every district in table order.
QList<District> districts(const Profile &profile);
// The `count` days ending with `today`, oldest first, one record each: the log's record of the
// day, or an empty one.
QList<DayRecord> recent_days(const QList<DayRecord> &log, const QDate &today, int count = 30);
// The open words not yet learned, in the order the practice asks them, at most `limit`.
QList<WordRecord> due_words(const Profile &profile, int limit);

} // namespace ProgressFigures

// The eight districts as a small street map: a road joins them in order, and each card shows
// its conversations, quests and words done. Closed districts are greyed, the current one ringed.
class DistrictMap : public QWidget {
    Q_OBJECT
public:
    static constexpr int WANTED_HEIGHT = 340;
    DistrictMap(QList<ProgressFigures::District> districts, QString language);
    QSize sizeHint() const override { return {500, WANTED_HEIGHT}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<ProgressFigures::District> rows;
    QString language;
};

// Points per day as bars and first-try accuracy as a line over the same days.
class DailyPlot : public QWidget {
    Q_OBJECT
public:
    static constexpr int WANTED_HEIGHT = 210;
    DailyPlot(QList<DayRecord> days, QString language);
    QSize sizeHint() const override { return {500, WANTED_HEIGHT}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<DayRecord> days;
    QString language;
};
