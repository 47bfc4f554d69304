#pragma once

#include "content/player_progress.h"
#include "profile_course.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

// Everything the game knows about one player on one device: settings, avatar, age, chapter and
// unlocks, and the progress of the practice round (answers, finished venues, notebook, quests,
// word practice). It decides when an answer earns points and computes the score, and it owns
// its save file: `store` writes it whole and safely, `restore` reads it back validating every
// field on its own, `apply_cloud` merges the account service's progress.
//
// The fields are public: screens read them; in the game only the session (GameSession) changes
// them, through these operations and the few direct writes its operations make, and it stores
// the profile after every change. Failures
// are reported by results and the flags `load_warning` and `save_error`; nothing here throws,
// logs or shows a message.
// One day of play in the daily log: the points earned that day and the conversation questions
// met for the first time in their round, with how many of those were answered right at once.
struct DayRecord {
    QDate day;
    qint64 points = 0;
    int first_tries = 0;
    int first_right = 0;
    bool operator==(const DayRecord &) const = default;
};

class Profile : public PlayerProgress {
public:
    // A profile with initial values bound to `path`; the course is what `restore`, the scores
    // and the quest rules consult (the mounted course unless a test gives another).
    explicit Profile(QString path,
                     std::shared_ptr<const ProfileCourse> course = ProfileCourse::current());

    static constexpr int SCHEMA = 1;
    static constexpr int QUESTION_POINTS = 10;
    static constexpr int WORD_POINTS = 5;
    static constexpr int LEGACY_POINTS_PER_VENUE = 30;
    static constexpr int MAX_LEGACY_POINTS = 120;
    static constexpr int MAX_ATTEMPTS = 9999;
    static constexpr int MAX_ROUND = 1000000;
    // Banked points and counters are kept below 2^53, where JSON numbers are still exact.
    static constexpr qint64 MAX_COUNT = qint64(1) << 53;
    // Days kept in the daily log; the oldest go first.
    static constexpr int MAX_LOG_DAYS = 365;

    QString path;
    QString language = QStringLiteral("es");
    QString learning_language = QStringLiteral("tr");
    QString meaning_language = QStringLiteral("es");
    int avatar = 0;
    QStringList completed;
    QStringList learned;
    QMap<QString, int> steps;
    QMap<QString, int> attempts;
    QStringList rewarded;
    int legacy_points = 0;
    qint64 previous_round_points = 0;
    int round_number = 1;
    QMap<QString, int> discovery;
    QStringList discovery_rewards;
    int declared_age = 0;
    QString birth_date; // "YYYY-MM-DD" or ""; kept in the file once given, so it is asked once
    int chapter = 1;
    bool chapter2_unlocked = false;
    bool chapter3_unlocked = false;
    bool chapter4_unlocked = false;
    bool chapter5_unlocked = false;
    bool chapter6_unlocked = false;
    bool chapter7_unlocked = false;
    bool chapter8_unlocked = false;
    bool speech_enabled = true;
    double speech_level = 0.85;
    // The keeper's line is heard, its text and translation shown only once the step is answered.
    // Optional in the file: saves written before it existed read as off.
    bool listening_mode = false;
    // The days played, oldest first, one record a day, at most MAX_LOG_DAYS. Optional in the
    // file: saves written before it existed read as an empty log.
    QList<DayRecord> daily_log;
    // Progress objects of other pairs found in the file (pair id -> object), written back
    // unchanged; this pair's progress is always written from the fields above.
    QJsonObject course_progress;
    bool load_warning = false;
    bool save_error = false;
    // What the last `restore` (and a later `apply_cloud`) could not take as stored, one
    // "field: reason" line each.
    QStringList repaired;

    // "<meaning>-<learning>", "es-tr".
    QString pair_id() const;
    static QString question_key(const QString &venue, int step);

    // Scoring and rounds.
    qint64 points() const;
    QString scoring_status(const QString &venue, int step) const; // "first", "retry", "practice"
    bool answer_attempt(const QString &venue, int step, bool correct); // true when it earned points
    bool finish(const QString &venue); // false when already finished this round
    void remember(const QString &word);
    void start_round();
    // The current chapter's venues finished in this round (0 to 4), for the score line.
    int completed_count() const;

    // Adds to the record of `day` (made when missing); a day older than the newest one on the
    // log is ignored, so a clock set back cannot reorder it.
    void log_day(const QDate &day, qint64 points, int first_tries, int first_right);

    // Discovery quests. The state of a quest without an entry is 0.
    int discovery_state(const QString &id) const override;
    bool accept_discovery(const QString &id);
    bool finish_discovery(const QString &id);
    bool two_stage(const QString &id) const override;

    // Chapters. Chapter 1 is always open.
    bool unlocked(int n) const override;
    void set_unlocked(int n);
    QList<int> unlocked_chapters() const;
    void unlock_chapter_two(); // re-evaluates the whole unlock chain

    // The save file. `store` refuses (false, `save_error`) while no course is loaded; it writes
    // at once, after the saves still waiting in the shared save writer.
    bool store();
    // What `store` would write, after the checks it makes first (and the unusable file kept);
    // empty, with `save_error` set, when it refuses.
    QByteArray bytes_to_store();
    bool restore();
    QByteArray file_bytes() const;       // the file's text exactly as `store` writes it
    QJsonObject to_json() const;         // the same, parsed
    QJsonObject progress_object() const; // this pair's entry of "course_progress" in it

    // Progress of chapters max(2, first) … 8, and its merge back.
    QJsonObject snapshot_chapters(int first) const;
    void restore_chapter_two(const QJsonObject &saved);
    // Replaces the round progress by the account service's and merges the rest.
    void apply_cloud(const QJsonObject &data);

    const ProfileCourse &course() const { return *facts; }

private:
    void read_progress(const QJsonObject &progress);
    void note(const QString &field, const char *reason);
    void note_one_stage_repair(const QString &quest);
    void read_daily_log(const QJsonValue &stored);
    // A whole number in [lo, hi] (clamped), or `fallback` when it is not a number; noted unless
    // it was stored as such.
    qint64 whole_field(const QJsonObject &object, const QString &key, qint64 lo, qint64 hi,
                       qint64 fallback);
    void fall_back_chapter();
    bool is_question_key(const QString &key) const;

    std::shared_ptr<const ProfileCourse> facts;
    bool unusable_file_kept = false;
};
