#include "platform/audio_out.h"
#include "platform/qt_audio_out.h"
#include "platform/resource_packs.h"
#include "voice/speech.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// An output channel that plays nothing: it keeps what it was asked to do, and the test ends
// each clip itself with `end()`.
class RecordingOut : public AudioOut {
    Q_OBJECT
public:
    using AudioOut::AudioOut;

    void play(const Pcm &pcm) override
    {
        clips.append(pcm.seconds());
        sounding = true;
    }
    void stop() override
    {
        ++stops;
        sounding = false;
    }
    bool playing() const override { return sounding; }
    void set_volume_db(double db) override { volume = db; }
    double volume_db() const override { return volume; }

    void end()
    {
        sounding = false;
        emit finished();
    }

    QList<double> clips;
    int stops = 0;
    bool sounding = false;
    double volume = 99.0;
};

// Makes a short spoken MP3 the way the course's recordings are made; false without the tools.
bool make_clip(const QString &mp3, const QString &text)
{
    if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("lame")).isEmpty())
        return false;
    const QString wav = mp3 + QStringLiteral(".wav");
    return QProcess::execute(QStringLiteral("espeak-ng"),
                             {QStringLiteral("-v"), QStringLiteral("tr"), QStringLiteral("-w"), wav,
                              text}) == 0 &&
           QProcess::execute(QStringLiteral("lame"),
                             {QStringLiteral("--quiet"), QStringLiteral("--abr"),
                              QStringLiteral("40"), QStringLiteral("-m"), QStringLiteral("m"), wav,
                              mp3}) == 0 &&
           QFile::exists(mp3);
}

} // namespace

class SpeechTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString clip_a, clip_b, broken;

    // "A", "B", "broken" name the fixture files; any other name is a file that does not exist.
    QString file(const QString &name) const
    {
        if (name == u"A")
            return clip_a;
        if (name == u"B")
            return clip_b;
        if (name == u"broken")
            return broken;
        return dir.filePath(name + QStringLiteral(".mp3"));
    }
    QStringList files(const QStringList &names) const
    {
        QStringList out;
        for (const QString &n : names)
            out.append(file(n));
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        clip_a = dir.filePath(QStringLiteral("a.mp3"));
        clip_b = dir.filePath(QStringLiteral("b.mp3"));
        if (!make_clip(clip_a, QStringLiteral("merhaba")) ||
            !make_clip(clip_b, QStringLiteral("günaydın, nasılsınız")))
            QSKIP("espeak-ng and lame are needed to make the test recordings");
        broken = dir.filePath(QStringLiteral("broken.mp3"));
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4000, 'x'));
    }

    // Any warning that a test does not announce with ignoreMessage is a fault.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    // Catches a sequence that does not wait for each line's end, skips a line, announces the
    // end early or twice, or keeps counting after `stop`.
    void plays_each_line_after_the_previous_one_ends()
    {
        RecordingOut out;
        Speech speech(&out);
        QSignalSpy started(&speech, &Speech::line_started);
        QSignalSpy finished(&speech, &Speech::line_finished);

        speech.play_lines(files({QStringLiteral("A"), QStringLiteral("B")}));
        QCOMPARE(out.clips.size(), 1);
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.at(0).at(0).toString(), clip_a);
        QCOMPARE(speech.last_path(), clip_a);
        QCOMPARE(speech.queue(), QStringList{clip_b});

        out.end();
        QCOMPARE(out.clips.size(), 2);
        QVERIFY(out.clips.at(1) > out.clips.at(0)); // b is the longer clip, so b is what sounds
        QCOMPARE(started.size(), 2);
        QCOMPARE(started.at(1).at(0).toString(), clip_b);
        QCOMPARE(finished.size(), 0);

        out.end();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(out.clips.size(), 2);
        QCOMPARE(speech.played(), (QStringList{clip_a, clip_b}));
        QCOMPARE(speech.play_count(clip_a), 1);
        QCOMPARE(speech.play_count(clip_b), 1);

        // A stopped sequence stays silent even if the channel reports a late end.
        speech.play_lines(files({QStringLiteral("A"), QStringLiteral("B")}));
        speech.stop();
        QCOMPARE(speech.last_path(), QString());
        QVERIFY(speech.queue().isEmpty());
        QVERIFY(!out.sounding);
        out.end();
        QCOMPARE(out.clips.size(), 3);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(started.size(), 3);
    }

    // Catches the player's take left out, played after the course's recording instead of
    // before it, counted as a course recording, or sounding while the speech is off.
    void take_plays_before_the_recordings()
    {
        RecordingOut out;
        Speech speech(&out);
        QSignalSpy started(&speech, &Speech::line_started);
        QSignalSpy finished(&speech, &Speech::line_finished);
        const Pcm take{QByteArray(8000, '\x10'), 8000, 1}; // half a second
        speech.play_take_then(take, files({QStringLiteral("A")}));
        QCOMPARE(out.clips, QList<double>{0.5});
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.at(0).at(0).toString(), QString());
        QCOMPARE(speech.queue(), QStringList{clip_a});
        out.end();
        QCOMPARE(out.clips.size(), 2);
        QCOMPARE(started.at(1).at(0).toString(), clip_a);
        QCOMPARE(finished.size(), 0);
        out.end();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(speech.played(), QStringList{clip_a});

        speech.set_enabled(false);
        speech.play_take_then(take, files({QStringLiteral("A")}));
        QCOMPARE(out.clips.size(), 2);
        QCOMPARE(started.size(), 2);
    }

    // Catches an empty request that leaves the conversation waiting for an end that never comes.
    void empty_list_finishes_at_once()
    {
        RecordingOut out;
        Speech speech(&out);
        QSignalSpy started(&speech, &Speech::line_started);
        QSignalSpy finished(&speech, &Speech::line_finished);
        speech.play_lines({});
        QCOMPARE(finished.size(), 1);
        QCOMPARE(started.size(), 0);
        QVERIFY(out.clips.isEmpty());
    }

    // Catches a switched-off player that keeps sounding, queues lines for later or announces.
    void disabled_player_stops_and_plays_nothing()
    {
        RecordingOut out;
        Speech speech(&out);
        QSignalSpy started(&speech, &Speech::line_started);
        QSignalSpy finished(&speech, &Speech::line_finished);
        speech.play_lines(files({QStringLiteral("A"), QStringLiteral("B")}));
        QVERIFY(out.sounding);

        speech.set_enabled(false);
        QVERIFY(!out.sounding);
        QCOMPARE(speech.last_path(), QString());
        speech.play_lines(files({QStringLiteral("B")}));
        speech.play_lines({});
        speech.set_enabled(true); // switching on plays nothing by itself
        out.end();
        QCOMPARE(out.clips.size(), 1);
        QCOMPARE(started.size(), 1);
        QCOMPARE(finished.size(), 0);
        QVERIFY(speech.queue().isEmpty());
    }

    void missing_recording_stalls_the_sequence_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QStringList>("heard"); // the lines that start before the stall

        const QString absent = QStringLiteral("Falta la grabación: ");
        QTest::newRow("first file missing")
            << QStringList{QStringLiteral("gone"), QStringLiteral("A")} << QStringLiteral("gone")
            << absent << QStringList{};
        QTest::newRow("second file missing")
            << QStringList{QStringLiteral("A"), QStringLiteral("gone")} << QStringLiteral("gone")
            << absent << QStringList{QStringLiteral("A")};
        QTest::newRow("undecodable file")
            << QStringList{QStringLiteral("broken"), QStringLiteral("A")}
            << QStringLiteral("broken") << QStringLiteral("Grabación ilegible: ") << QStringList{};
    }

    // Catches a missing line that is skipped (the rest sounds out of context), announced as
    // started, or reported as a finished sequence, and a warning without the path.
    void missing_recording_stalls_the_sequence()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, missing);
        QFETCH(QString, warning);
        QFETCH(QStringList, heard);

        RecordingOut out;
        Speech speech(&out);
        QSignalSpy started(&speech, &Speech::line_started);
        QSignalSpy finished(&speech, &Speech::line_finished);

        if (heard.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, (warning + file(missing)).toUtf8().constData());
        speech.play_lines(files(names));
        QCOMPARE(started.size(), heard.size());
        for (qsizetype i = 0; i < heard.size(); ++i) {
            QCOMPARE(started.at(i).at(0).toString(), file(heard.at(i)));
            QTest::ignoreMessage(QtWarningMsg, (warning + file(missing)).toUtf8().constData());
            out.end();
        }
        QCOMPARE(out.clips.size(), heard.size());
        QCOMPARE(finished.size(), 0);
        QCOMPARE(speech.play_count(file(missing)), 0);

        // Nothing more comes, even from a stray end of the channel; the next request starts clean.
        out.end();
        QCOMPARE(started.size(), heard.size());
        QCOMPARE(finished.size(), 0);
        speech.play_lines(files({QStringLiteral("B")}));
        QVERIFY(speech.queue().isEmpty());
        out.end();
        QCOMPARE(finished.size(), 1);
    }

    void recording_paths_of_a_step_data()
    {
        QTest::addColumn<QString>("course");
        QTest::addColumn<bool>("exchange");
        QTest::addColumn<int>("avatar");
        QTest::addColumn<QString>("first_path");

        QTest::newRow("question") << QStringLiteral("tr") << false << 0
                                  << QStringLiteral("modules/es-tr/speech/no_venue_2_say.mp3");
        QTest::newRow("answer of a female avatar")
            << QStringLiteral("tr") << true << 4
            << QStringLiteral("modules/es-tr/speech/no_venue_2_answer_female.mp3");
        QTest::newRow("answer of a male avatar")
            << QStringLiteral("tr") << true << 7
            << QStringLiteral("modules/es-tr/speech/no_venue_2_answer_male.mp3");
        QTest::newRow("unknown course") << QStringLiteral("xx") << false << 0 << QString();
    }

    // The venue has no recordings, so the warning names the path that was tried first. Catches
    // a wrong voice for the avatar, the reply played before the answer, and a course the
    // catalog does not know being looked up anyway.
    void recording_paths_of_a_step()
    {
        QFETCH(QString, course);
        QFETCH(bool, exchange);
        QFETCH(int, avatar);
        QFETCH(QString, first_path);

        RecordingOut out;
        Speech speech(&out);
        speech.learning_language = course;
        QTest::ignoreMessage(
            QtWarningMsg,
            (QStringLiteral("Falta la grabación: ") + first_path).toUtf8().constData());
        if (exchange)
            speech.correct_exchange(QStringLiteral("no_venue"), 2, avatar);
        else
            speech.prompt_line(QStringLiteral("no_venue"), 2);
        QVERIFY(out.clips.isEmpty());
        if (exchange)
            QCOMPARE(speech.queue(),
                     QStringList{QStringLiteral("modules/es-tr/speech/no_venue_2_reply.mp3")});
    }

    // Catches a replay that is ignored while the same line sounds, is not counted again (the
    // listen button would keep showing ▶), or lets the interrupted clip end the sequence.
    void replay_of_the_playing_line_restarts_it()
    {
        RecordingOut out;
        Speech speech(&out);
        QSignalSpy started(&speech, &Speech::line_started);
        QSignalSpy finished(&speech, &Speech::line_finished);
        speech.play_lines(files({QStringLiteral("A"), QStringLiteral("B")}));
        const int stops = out.stops;

        speech.replay(clip_a);
        QVERIFY(out.stops > stops);
        QCOMPARE(out.clips.size(), 2);
        QCOMPARE(started.size(), 2);
        QCOMPARE(speech.play_count(clip_a), 2);
        QCOMPARE(speech.played(), (QStringList{clip_a, clip_a}));
        QVERIFY(speech.queue().isEmpty()); // the rest of the first sequence is dropped

        out.end();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(out.clips.size(), 2);
    }

    // Catches a slower replay that plays at normal speed, ignores the speech switch or the
    // level, or is not counted (its listen button would keep showing ▶).
    void slower_replay_follows_the_switch_and_the_level()
    {
        RecordingOut out;
        Speech speech(&out);
        QSignalSpy started(&speech, &Speech::line_started);
        QSignalSpy finished(&speech, &Speech::line_finished);
        speech.replay(clip_b);
        const double normal = out.clips.last();

        speech.set_level(0.5);
        out.volume = 99.0;
        speech.replay_slower(clip_b);
        QCOMPARE(out.clips.size(), 2);
        QVERIFY2(std::abs(out.clips.last() / normal - 1.0 / Speech::SLOWER_TEMPO) < 0.03,
                 qPrintable(QString::number(out.clips.last() / normal)));
        QVERIFY(std::abs(out.volume - Speech::volume_db(0.5)) < 1e-3);
        QCOMPARE(speech.play_count(clip_b), 2);
        QCOMPARE(started.size(), 2);
        out.end();
        QCOMPARE(finished.size(), 1);

        speech.set_enabled(false);
        speech.replay_slower(clip_b);
        QCOMPARE(out.clips.size(), 2);
        QCOMPARE(speech.play_count(clip_b), 2);
    }

    void level_sets_the_channel_volume_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("db");

        QTest::newRow("above one") << 1.5 << 1.0 << 0.0;
        QTest::newRow("below zero") << -1.0 << 0.0 << -60.0;
        QTest::newRow("zero is quiet, not silent") << 0.0 << 0.0 << -60.0;
        QTest::newRow("default") << 0.85 << 0.85 << -1.4116;
        QTest::newRow("half") << 0.5 << 0.5 << -6.0206;
    }

    // Catches an unclamped level, a silent (−inf dB) level 0, and a volume that is not applied
    // at once or is lost when the next line starts.
    void level_sets_the_channel_volume()
    {
        QFETCH(double, value);
        QFETCH(double, level);
        QFETCH(double, db);

        RecordingOut out;
        Speech speech(&out);
        QVERIFY(std::abs(out.volume - -1.4116) < 1e-3); // the default level from the start
        speech.set_level(value);
        QCOMPARE(speech.level(), level);
        QVERIFY2(std::abs(out.volume - db) < 1e-3, qPrintable(QString::number(out.volume)));
        out.volume = 99.0;
        speech.play_lines(files({QStringLiteral("A")}));
        QVERIFY2(std::abs(out.volume - db) < 1e-3, qPrintable(QString::number(out.volume)));
    }

    // Through the real Qt output into a PulseAudio null sink: catches a clip whose end is never
    // reported (the next button would stay disabled) or is reported before the clip is heard,
    // and an output that crashes when it is destroyed after playing.
    void real_output_plays_a_clip_to_its_end()
    {
        if (qgetenv("KOLVEY_NULL_SINK") != "1")
            QSKIP(
                "needs the PulseAudio null sink that scripts/test.sh starts (KOLVEY_NULL_SINK=1)");

        // A clip from the course pack when it has recordings, else the fixture clip.
        QString clip = clip_b;
        if (ResourcePacks::mount(QStringLiteral(KOLVEY_BUILD_DIR "/modules/es-tr.rcc"))) {
            const QStringList packed =
                QDir(QStringLiteral(":/modules/es-tr/speech"))
                    .entryList({QStringLiteral("*.mp3")}, QDir::Files, QDir::Name);
            if (!packed.isEmpty())
                clip = QStringLiteral("modules/es-tr/speech/") + packed.first();
        }
        QFile data(clip.startsWith(u'/') ? clip : QStringLiteral(":/") + clip);
        QVERIFY(data.open(QIODevice::ReadOnly));
        const double seconds = Mp3Decoder::decode(data.readAll()).seconds();
        QVERIFY(seconds > 0.2);

        QtAudioOut out;
        Speech speech(&out);
        QSignalSpy finished(&speech, &Speech::line_finished);
        QElapsedTimer clock;
        clock.start();
        speech.play_lines({clip});
        QVERIFY2(out.device_open(), "the null sink did not open; the clip would play silently");
        QVERIFY(out.playing());
        QVERIFY(finished.wait(int(seconds * 1000) + 5000));
        QVERIFY2(clock.elapsed() >= seconds * 900, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(speech.play_count(clip), 1);
        QVERIFY(!out.playing());
    }
};

QTEST_GUILESS_MAIN(SpeechTest)
#include "tst_speech.moc"
