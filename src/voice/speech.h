#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class AudioOut;
struct Pcm;

// The player of the course's recorded lines. It plays one sequence of recordings at a time
// through one output channel, each line after the previous one has ended, and announces each
// start (`line_started`) and the end of the sequence (`line_finished`).
//
// Paths are module asset paths ("modules/es-tr/speech/…", read from the mounted pack) or file
// paths (absolute, or ":/…" resources). A missing recording is logged as a warning in the
// "kolvey.speech" category and stalls the sequence: nothing more sounds and no `line_finished`
// follows until the next `play_lines` or `stop`.
//
// The root screen creates one Speech for the whole run; every screen plays through it.
class Speech : public QObject {
    Q_OBJECT
public:
    static constexpr double DEFAULT_LEVEL = 0.85;
    static constexpr double SLOWER_TEMPO = 0.7;

    // Plays through `output` (not owned); without one, creates the platform's output as a child.
    explicit Speech(AudioOut *output = nullptr, QObject *parent = nullptr);

    // Stops what plays, then plays `paths` in order (nothing when disabled). An empty list
    // announces `line_finished` at once.
    void play_lines(const QStringList &paths);
    // The person's question of a conversation step.
    void prompt_line(const QString &venue, int step);
    // One recording alone (the listen buttons).
    void replay(const QString &path);
    // One recording alone at SLOWER_TEMPO of its speed, its pitch kept (the slower listen
    // buttons); like `replay` it plays nothing when disabled, at the set level, and is counted.
    void replay_slower(const QString &path);
    // Audio that is no recording of the course (the player's own take), then the recordings
    // `after` in order; like `play_lines` it plays nothing when disabled. The take is announced
    // by `line_started` with an empty path.
    void play_take_then(const Pcm &take, const QStringList &after);
    // The player's right answer in the avatar's voice, then the person's reply.
    void correct_exchange(const QString &venue, int step, int avatar);
    // Drops the queue and silences the channel; announces nothing.
    void stop();

    void set_enabled(bool value);
    bool enabled() const { return is_enabled; }
    // Clamped to 0..1; applied to the channel at once.
    void set_level(double value);
    double level() const { return volume_level; }
    // The channel volume for a linear level: 20·log10(max(level, 0.001)) dB.
    static double volume_db(double level);

    QString learning_language = QStringLiteral("tr");

    const QStringList &queue() const { return pending; }
    const QString &last_path() const { return last; }
    const QStringList &played() const { return started; }
    const QHash<QString, int> &play_counts() const { return counts; }
    int play_count(const QString &path) const { return counts.value(path, 0); }
    AudioOut *output() const { return out; }

signals:
    void line_started(const QString &path);
    void line_finished();

private:
    void advance();
    // Plays one line at `tempo` of its speed and announces it; a recording that is missing or
    // cannot be decoded is only logged, and nothing plays.
    void start_line(const QString &path, double tempo);
    void channel_finished();
    static QString file_for(const QString &path);

    AudioOut *out;
    QStringList pending;
    QString last;
    QStringList started;
    QHash<QString, int> counts;
    double volume_level = DEFAULT_LEVEL;
    bool is_enabled = true;
    bool loaded = false;
};
