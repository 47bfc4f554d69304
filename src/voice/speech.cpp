/*
 * Plays a list of recordings one after another through one output. play_lines fills `pending` and
 * calls advance, which hands the first path to start_line; the output's finished signal then
 * reaches channel_finished, which calls advance again until the list is empty and line_finished is
 * emitted. `loaded` is set when a clip starts and cleared when it ends or is stopped, and it
 * decides whether a finished signal counts.
 */
#include "speech.h"

#include "time_stretch.h"

#include "content/languages.h"
#include "distribution/modules.h"
#include "platform/audio_out.h"

#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcSpeech, "kolvey.speech")

Speech::Speech(AudioOut *output, QObject *parent)
    : QObject(parent)
    , out(output ? output : AudioOut::create(this))
{
    // The recordings live in the language module; mounting returns at once when start-up has
    // already done it.
    Modules::mount(Modules::selected_pair);
    out->set_volume_db(volume_db(volume_level));
    connect(out, &AudioOut::finished, this, &Speech::channel_finished);
}

void Speech::play_lines(const QStringList &paths)
{
    stop();
    if (!is_enabled)
        return;
    pending = paths;
    advance();
}

void Speech::prompt_line(const QString &venue, int step)
{
    play_lines({Languages::recording(learning_language, venue, step, QStringLiteral("say"))});
}

void Speech::replay(const QString &path)
{
    play_lines({path});
}

void Speech::replay_slower(const QString &path)
{
    stop();
    // This goes past the queue, which stop has just emptied, so the end of the clip leads advance
    // straight to line_finished.
    if (is_enabled)
        start_line(path, SLOWER_TEMPO);
}

void Speech::play_take_then(const Pcm &take, const QStringList &after)
{
    stop();
    // play_lines tests is_enabled itself, so this one branch covers both cases: disabled plays
    // nothing, and an invalid take goes on to `after` without being announced.
    if (!is_enabled || !take.valid()) {
        play_lines(after);
        return;
    }
    pending = after;
    out->set_volume_db(volume_db(volume_level));
    out->play(take);
    // The take does not go through start_line, so the flag is set here; without it
    // channel_finished would ignore the take's end and `after` would never play. Neither last nor
    // the counts record a take.
    loaded = true;
    emit line_started(QString());
}

void Speech::correct_exchange(const QString &venue, int step, int avatar)
{
    const QString answer = QStringLiteral("answer_") + Languages::sex(avatar);
    play_lines({Languages::recording(learning_language, venue, step, answer),
                Languages::recording(learning_language, venue, step, QStringLiteral("reply"))});
}

void Speech::stop()
{
    pending.clear();
    // Cleared before the output is stopped, so a finished signal sent during that call cannot
    // start another line.
    loaded = false;
    out->stop();
    last.clear();
}

void Speech::set_enabled(bool value)
{
    is_enabled = value;
    if (!value)
        stop();
}

void Speech::set_level(double value)
{
    volume_level = std::clamp(value, 0.0, 1.0);
    out->set_volume_db(volume_db(volume_level));
}

double Speech::volume_db(double level)
{
    // The lower bound keeps log10 away from zero and makes level 0 come out as -60 dB. Level 1
    // gives 0 dB and 0.85 about -1.4 dB.
    return 20.0 * std::log10(std::max(level, 0.001));
}

QString Speech::file_for(const QString &path)
{
    // A relative asset path gets the resource prefix: "modules/a.mp3" becomes ":/modules/a.mp3".
    // An empty path stays empty, which start_line treats as missing.
    if (path.isEmpty() || path.startsWith(u':') || path.startsWith(u'/'))
        return path;
    return QStringLiteral(":/") + path;
}

void Speech::channel_finished()
{
    // A channel may report the end of a clip that was already stopped; only the loaded line
    // moves the sequence on.
    if (!loaded)
        return;
    // Must come before advance, which sets the flag again if the next line starts.
    loaded = false;
    advance();
}

void Speech::advance()
{
    if (pending.isEmpty()) {
        // The output is stopped before the signal, so a slot that starts a new sequence from
        // line_finished is not cut off.
        out->stop();
        emit line_finished();
        return;
    }
    start_line(pending.takeFirst(), 1.0);
}

void Speech::start_line(const QString &path, double tempo)
{
    const QString file = file_for(path);
    if (file.isEmpty() || !QFile::exists(file)) {
        qCWarning(lcSpeech).noquote() << QStringLiteral("Falta la grabación: ") + path;
        return;
    }
    out->set_volume_db(volume_db(volume_level));
    // An unreadable or undecodable file stalls the sequence like a missing one.
    bool playing = false;
    // The exact comparison holds because advance passes the literal 1.0. Any other tempo needs the
    // whole file decoded in memory before it can be stretched.
    if (tempo == 1.0) {
        playing = out->play_file(file);
    } else {
        QFile f(file);
        const Pcm slower = f.open(QIODevice::ReadOnly)
                               ? TimeStretch::stretched(Mp3Decoder::decode(f.readAll()), tempo)
                               : Pcm();
        // A failure to open, decode or stretch ends in an invalid Pcm, so this one test covers all
        // three.
        if (slower.valid())
            out->play(slower);
        playing = slower.valid();
    }
    if (!playing) {
        qCWarning(lcSpeech).noquote() << QStringLiteral("Grabación ilegible: ") + path;
        return;
    }
    // The state is updated before the signal, so slots already see the new path and count.
    loaded = true;
    last = path;
    started.append(path);
    ++counts[path];
    emit line_started(path);
}
