#pragma once

#include "store.h"

#include <QDate>
#include <QJsonObject>
#include <QString>

class Profile;

// A failed request in the service's own words: the "error" code, an optional text for the
// player and the HTTP status it is sent with.
struct ApiError {
    QString code;
    int status = 400;
    QString message;
};

// The player's progress on the service and the judging of every scoring event with the game's
// own rules: the service rebuilds the player's profile from its rows, applies the event through
// the same operations the game calls (`Profile`, `Content::accepts`, `WordGame`, `Discovery`),
// and writes back what changed. Scores are never taken from the client; a repeated event id is
// answered with the first answer and counts once.
//
// All functions run in one database transaction each and throw `StoreFailure` when storage
// fails; refused input gives an `ApiError`.
class Game {
public:
    Game(Store &store, int content_revision);

    static constexpr int SESSION_DAYS = 30;

    // The "me" answer for a user (progress fields and profile), creating the progress on first
    // use. `today` is the service's date.
    QJsonObject me(qint64 user, const QString &pair, const QDate &today);
    // The profile object of "me" and "profile_save".
    QJsonObject profile_of(qint64 user, const QString &pair, const QDate &today);

    // "answer", "word_answer", "word_reset", "quest_event", "begin_round". The answer holds "ok",
    // "score" and what the event did; a refusal sets `error`.
    QJsonObject event(qint64 user, const QString &pair, const QString &action,
                      const QJsonObject &body, ApiError *error);

    // "profile_save": one or more of "avatar", "birth_date", "chapter", "x"/"y".
    QJsonObject profile_save(qint64 user, const QString &pair, const QJsonObject &body,
                             const QDate &today, ApiError *error);

    // Whether the player has opened `chapter` (1 always is).
    bool chapter_open(qint64 user, const QString &pair, int chapter);

    // The top rows of the pair (or of all pairs) among players of the viewer's cohort.
    QJsonObject leaderboard(qint64 viewer, const QString &pair, bool all_pairs, const QDate &today);

    // The age in whole years on `today` from a stored birth date; 0 when none is stored.
    static int age_of(const QString &birth_date, const QDate &today);
    static bool youth(const QString &birth_date, const QDate &today);
    static bool valid_event_id(const QJsonValue &id);

    int content_revision() const { return revision; }

private:
    struct State;
    void ensure_progress(qint64 user, const QString &pair);
    State load(qint64 user, const QString &pair);
    static void read_progress(State &state, Store::Rows &row);
    // Fills the round's answers, the quests and the words of `state`; true when `event_id` was
    // stored before, its answer then in `seen_answer`.
    bool load_rows(State &state, const QString &event_id, QString *seen_answer);
    void fill_profile(const State &state, Profile &profile);
    QJsonObject judge(State &state, Profile &profile, const QString &action,
                      const QJsonObject &body, ApiError *error);

    Store &store;
    int revision;
};
