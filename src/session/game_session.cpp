/*
 * Carries out the player's actions on the profile and keeps the save file in step with it. An
 * operation that changes the profile does so first, queues an event where one is due, and ends by
 * emitting a change signal; the constructor ties those signals to `save`, so the emit is what gets
 * the change stored. Saving hands the bytes to the shared writer, whose result comes back through
 * `saved`, where a serial number singles out the newest write. The current chapter lives both in
 * `Content::chapter` and in the profile, and the two are set together here.
 */
#include "game_session.h"

#include "content/avatars.h"
#include "content/chapters.h"
#include "content/content.h"
#include "content/word_game.h"
#include "platform/features.h"
#include "platform/save_writer.h"
#include "profile/profile.h"

GameSession::GameSession(std::unique_ptr<Profile> profile, QObject *parent)
    : QObject(parent)
    , player(std::move(profile))
{
    // Reads through `player`, so the profile passed in must not be null.
    Content::chapter = player->chapter;
    // Every announced change is saved at once.
    connect(this, &GameSession::progress_changed, this, &GameSession::save);
    connect(this, &GameSession::settings_changed, this, &GameSession::save);
    connect(this, &GameSession::chapter_changed, this, &GameSession::save);
}

GameSession::~GameSession() = default;

int GameSession::chapter() const
{
    return Content::chapter;
}

bool GameSession::save()
{
    return queue_save(true);
}

// Tries again without announcing a failure by itself. `unsaved` is cleared only in `saved`, so
// while the new write has not reported yet this still returns false, although the retry is queued.
bool GameSession::retry_save()
{
    if (unsaved)
        queue_save(false);
    return !unsaved;
}

bool GameSession::queue_save(bool announce)
{
    // Empty bytes mean that the profile refused to be stored; nothing is queued then. A true
    // result below means queued, not yet written.
    const QByteArray bytes = player->bytes_to_store();
    if (bytes.isEmpty()) {
        unsaved = true;
        if (announce)
            emit save_failed();
        return false;
    }
    const int serial = ++save_serial;
    // Accumulates, so a silent retry that overtakes an announced save keeps its duty to report. If
    // write 5 was announced and silent write 6 follows, the outcome of 5 is ignored and a failure
    // of 6 still emits `save_failed`.
    announce_failure = announce_failure || announce;
    Files::SaveWriter::shared().write(player->path, bytes, this,
                                      [this, serial](bool ok) { saved(serial, ok); });
    return true;
}

void GameSession::saved(int serial, bool ok)
{
    // An older write's outcome says nothing: a newer copy of the profile is on its way.
    if (serial != save_serial)
        return;
    player->save_error = !ok;
    unsaved = !ok;
    const bool announce = !ok && announce_failure;
    // Cleared before the emit, so a save started by a listener of `save_failed` sets the flag
    // afresh and does not lose it.
    announce_failure = false;
    if (announce)
        emit save_failed();
}

void GameSession::send_event(const QString &name, const QJsonObject &body)
{
    // The body is nested, not merged, because quest events carry an "event" key of their own that
    // would collide with the outer name.
    const QJsonObject event{{QStringLiteral("event"), name}, {QStringLiteral("body"), body}};
    queued.append(event);
    emit event_queued(event);
}

GameSession::Answer GameSession::answer(const QString &venue, int step, const QString &text)
{
    Answer result;
    // Blank text is no attempt: nothing is sent, scored, logged or saved, and `counted` is not
    // set.
    if (text.trimmed().isEmpty())
        return result;
    send_event(QStringLiteral("answer"),
               {{QStringLiteral("question"), Profile::question_key(venue, step)},
                {QStringLiteral("answer"), text}});
    result.counted = true;
    result.right = Content::accepts(Content::lesson(venue, step, player->learning_language), text);
    // Read before `answer_attempt`, which can change the status; the log needs the status the
    // question had when the answer came in.
    const bool first = player->scoring_status(venue, step) == u"first";
    result.earned = player->answer_attempt(venue, step, result.right);
    // A wrong first try adds 0 points, 1 first try and 0 right; a right first try that earns adds
    // 10, 1 and 1. Later tries add 0 to both counters.
    player->log_day(QDate::currentDate(), result.earned ? Profile::QUESTION_POINTS : 0,
                    first ? 1 : 0, first && result.right ? 1 : 0);
    // A right answer to step 2 stores 3; a wrong one leaves the stored step as it was.
    if (result.right)
        player->steps.insert(venue, step + 1);
    emit progress_changed();
    return result;
}

bool GameSession::finish_venue(const QString &venue)
{
    if (!player->finish(venue))
        return false;
    emit progress_changed();
    return true;
}

bool GameSession::learn(const QString &word)
{
    if (!Content::vocabulary(player->learning_language).contains(word))
        return false;
    player->remember(word);
    emit progress_changed();
    return true;
}

QJsonObject GameSession::answer_word(const QString &word, const QString &choice, bool hint)
{
    const QJsonObject result = WordGame::answer(*player, word, choice, hint);
    // An invalid answer goes back to the caller as it is, with no log entry, event or save.
    if (!result.value(u"valid").toBool())
        return result;
    // Word practice adds points only; the two zeros keep it out of the first-try counts, which are
    // for conversation questions.
    if (result.value(u"earned").toBool())
        player->log_day(QDate::currentDate(), Profile::WORD_POINTS, 0, 0);
    send_event(QStringLiteral("word_answer"), {{QStringLiteral("word"), word},
                                               {QStringLiteral("choice"), choice},
                                               {QStringLiteral("hint"), hint}});
    emit progress_changed();
    return result;
}

void GameSession::reset_words()
{
    WordGame::reset(*player);
    send_event(QStringLiteral("word_reset"), {});
    emit progress_changed();
}

void GameSession::start_round()
{
    player->start_round();
    send_event(QStringLiteral("begin_round"),
               {{QStringLiteral("course"), player->learning_language},
                {QStringLiteral("platform"), Features::platform_name()}});
    emit progress_changed();
}

bool GameSession::accept_quest(const QString &id)
{
    if (!player->accept_discovery(id))
        return false;
    send_event(
        QStringLiteral("quest_event"),
        {{QStringLiteral("quest"), id}, {QStringLiteral("event"), QStringLiteral("accept")}});
    emit progress_changed();
    return true;
}

void GameSession::quest_inspected(const QString &id, const QString &object)
{
    // Only reports the inspection. The profile does not change, so no signal follows and nothing
    // is saved.
    send_event(QStringLiteral("quest_event"), {{QStringLiteral("quest"), id},
                                               {QStringLiteral("event"), QStringLiteral("inspect")},
                                               {QStringLiteral("object"), object}});
}

bool GameSession::pick_up_quest(const QString &id)
{
    // Only a two-stage quest in state 1 moves on to 2, the state it is finished from. A second
    // call finds state 2 and returns false, so it causes no further save.
    if (player->discovery_state(id) != 1 || !player->two_stage(id))
        return false;
    player->discovery[id] = 2;
    emit progress_changed();
    return true;
}

bool GameSession::finish_quest(const QString &id, const QString &event)
{
    if (!player->finish_discovery(id))
        return false;
    // Logged only after `finish_discovery` accepted the quest, so a refused finish adds no points
    // to the day. An empty `event` skips the message, but the points are still logged and saved.
    player->log_day(QDate::currentDate(), player->course().quest_points(id), 0, 0);
    if (!event.isEmpty())
        send_event(QStringLiteral("quest_event"),
                   {{QStringLiteral("quest"), id}, {QStringLiteral("event"), event}});
    emit progress_changed();
    return true;
}

bool GameSession::refresh_unlocks()
{
    // The list is compared before and after, so a check that opens nothing new causes no signal
    // and no save.
    const QList<int> before = player->unlocked_chapters();
    player->unlock_chapter_two();
    if (player->unlocked_chapters() == before)
        return false;
    emit progress_changed();
    return true;
}

void GameSession::unlock_through(int last)
{
    for (const Chapter &c : Chapters::all())
        if (c.number <= last)
            player->set_unlocked(c.number);
    // Emitted once after the loop, so opening several chapters leads to one save.
    emit progress_changed();
}

bool GameSession::change_chapter(int target)
{
    if (!Chapters::exists(target))
        return false;
    // Both copies are set before the signal, because the save and other listeners run from it and
    // must find the new chapter.
    Content::chapter = target;
    player->chapter = target;
    emit chapter_changed(target);
    return true;
}

void GameSession::set_language(const QString &code)
{
    player->language = code;
    emit settings_changed();
}

void GameSession::set_speech(bool enabled)
{
    player->speech_enabled = enabled;
    emit settings_changed();
}

void GameSession::set_speech_level(double level)
{
    player->speech_level = level;
    emit settings_changed();
}

void GameSession::set_listening_mode(bool on)
{
    player->listening_mode = on;
    emit settings_changed();
}

bool GameSession::set_avatar(int index)
{
    // Judged by the age stored in the profile, so a new age has to be set before an avatar that
    // depends on it.
    if (!Avatars::allowed(index, player->declared_age))
        return false;
    player->avatar = Avatars::clamp(index);
    emit settings_changed();
    return true;
}

void GameSession::set_birth_date(const QString &date, int declared_age)
{
    // Date and age change under one signal, so no save is queued with the new date beside the old
    // age.
    player->birth_date = date;
    player->declared_age = declared_age;
    emit settings_changed();
}

void GameSession::replace_profile(std::unique_ptr<Profile> next)
{
    if (!next)
        return;
    // The old profile outlives the announcement, so that nothing following it reads freed data.
    const std::unique_ptr<Profile> old = std::exchange(player, std::move(next));
    // Writes of the old profile still finish, but their outcome is not this profile's.
    ++save_serial;
    // A pending announcement belonged to the old profile's writes; kept, it would make a silent
    // retry for the new profile report a failure.
    announce_failure = false;
    Content::chapter = player->chapter;
    emit profile_replaced();
    // Also what saves the new profile, since `profile_replaced` is not connected to `save`.
    emit chapter_changed(player->chapter);
}
