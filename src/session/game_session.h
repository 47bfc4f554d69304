#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>

class Profile;

// The game's state for one run: the player's profile, the current chapter and the events
// queued for the account service. It is the one place that changes them, and it announces every
// change by a signal; screens call its operations and redraw on its signals, and saving, the
// score line, the town and (online) the account client's queue follow the same signals.
//
// Each operation applies the course's rules and returns what happened; an operation that
// cannot apply returns at once without effect and without a signal. The profile is saved after
// every announced change, written on the shared save writer (Files::SaveWriter) so that no frame
// waits for the disk; a save that fails is announced by `save_failed` once its write has failed,
// and play goes on with the state in memory. The root screen owns the session; the session owns
// the profile.
class GameSession : public QObject {
    Q_OBJECT
public:
    // The outcome of one answer to a conversation step.
    struct Answer {
        bool counted = false; // false for a blank answer: nothing was recorded or sent
        bool right = false;
        bool earned = false; // the first right answer to the question in this round: +10
    };

    // Takes `profile` (already restored) and makes its chapter the current one.
    explicit GameSession(std::unique_ptr<Profile> profile, QObject *parent = nullptr);
    ~GameSession() override;

    Profile &profile() { return *player; }
    const Profile &profile() const { return *player; }
    int chapter() const;
    // Every event queued so far in this run, oldest first: {"event": name, "body": {...}}.
    const QJsonArray &events() const { return queued; }

    // --- conversation -----------------------------------------------------------------------
    // Judges `text` for `step` of `venue`, records the attempt (and, when right, the step as
    // answered) and queues the "answer" event. A blank text changes nothing.
    Answer answer(const QString &venue, int step, const QString &text);
    // Marks the venue finished in this round and re-evaluates the chapter unlocks; false when it
    // was finished already.
    bool finish_venue(const QString &venue);
    // Adds a glossary word to the notebook; false when the glossary has no such word.
    bool learn(const QString &word);

    // --- word practice ----------------------------------------------------------------------
    // The word game's judging (see WordGame::answer); a valid answer queues "word_answer".
    QJsonObject answer_word(const QString &word, const QString &choice, bool hint);
    void reset_words();

    // --- practice rounds and quests ---------------------------------------------------------
    // A new practice round; queues "begin_round" with the course and the platform.
    void start_round();
    bool accept_quest(const QString &id);
    // A right object, route or board entry chosen for an accepted quest ("inspect").
    void quest_inspected(const QString &id, const QString &object);
    // The quest's item is picked up, or its trip is under way (state 2).
    bool pick_up_quest(const QString &id);
    // Finishes the quest and awards its points; `event` ("deliver", "arrive") is queued as a
    // "quest_event" when given.
    bool finish_quest(const QString &id, const QString &event = {});

    // --- chapters -----------------------------------------------------------------------------
    // Re-evaluates the unlock chain; true (and announced) when a chapter opened.
    bool refresh_unlocks();
    // Opens chapters 2 to `last` as if their prerequisites were finished (test runs).
    void unlock_through(int last);
    // Makes `target` the current chapter, in the profile as well; false for an unknown chapter.
    // The one way the chapter changes: the bus, the garden gate and the test runs' switch.
    bool change_chapter(int target);

    // --- settings and identity ------------------------------------------------------------------
    void set_language(const QString &code);
    void set_speech(bool enabled);
    void set_speech_level(double level);
    void set_listening_mode(bool on);
    // False when the declared age does not allow the avatar.
    bool set_avatar(int index);
    void set_birth_date(const QString &date, int declared_age);

    // --- the service ----------------------------------------------------------------------------
    // Queues an event for the account service.
    void send_event(const QString &name, const QJsonObject &body);
    // Works on another player's profile from now on (a sign-in); its chapter becomes current.
    void replace_profile(std::unique_ptr<Profile> next);

    // Hands the profile to the save writer; false (and `save_failed`) when the profile refuses
    // to be stored. A write that fails later is announced by `save_failed` then.
    bool save();
    // True from a failed save until a later save succeeds.
    bool save_pending() const { return unsaved; }
    // Stores the profile again after a failed save, without a second announcement when it
    // fails again; true when nothing is known to be left unsaved.
    bool retry_save();

signals:
    // Points, finished venues, answers, the notebook, quests, word practice or unlocks changed.
    void progress_changed();
    // Interface language, speech, avatar or birth date changed.
    void settings_changed();
    void chapter_changed(int chapter);
    void event_queued(const QJsonObject &event);
    // The profile is another one; references to the old one are stale.
    void profile_replaced();
    void save_failed();

private:
    bool queue_save(bool announce);
    void saved(int serial, bool ok);

    std::unique_ptr<Profile> player;
    QJsonArray queued;
    bool unsaved = false;
    // The newest save handed to the writer; only its outcome counts.
    int save_serial = 0;
    bool announce_failure = false;
};
