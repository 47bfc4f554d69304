/*
 * Tests the two steps between a received voice message and the speaker, each on its own. The
 * table-driven test hands JSON frames to VoicePlayback::receive, which returns the playable ones
 * and moves the caller's `after` mark, so that a second call with the same frames yields nothing.
 * The other test pushes PCM into a silent stream whose clock is a local variable, so queue levels
 * are exact and no real time passes.
 */
#include "platform/audio_stream.h"
#include "voice/voice_playback.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// `bytes` is the size after decoding, so rows can state limits in PCM bytes: b64(4802) is 6404
// characters of text but counts as 4802.
QString b64(int bytes)
{
    return QString::fromLatin1(QByteArray(bytes, '\x01').toBase64());
}

// Both parameters are QJsonValue so that rows can pass wrong types, such as a string id or a
// number as data.
QJsonObject frame(QJsonValue id, QJsonValue data)
{
    return {{u"id"_qs, id}, {u"data"_qs, data}};
}

} // namespace

class TestVoicePlayback : public QObject {
    Q_OBJECT

private slots:
    void only_good_new_frames_are_played_data();
    void only_good_new_frames_are_played();
    void a_chunk_that_does_not_fit_is_dropped();
};

// Catches untrusted frames reaching the speaker: bad Base64, odd lengths, oversized chunks,
// replays of frames already played, ids that are not whole numbers and floods of frames.
void TestVoicePlayback::only_good_new_frames_are_played_data()
{
    QTest::addColumn<QJsonArray>("frames");
    QTest::addColumn<qint64>("after");
    QTest::addColumn<QList<qint64>>("played");
    // The mark expected after the call; it can pass ids that were not played.
    QTest::addColumn<qint64>("after_now");
    QTest::newRow("two good frames") << QJsonArray{frame(3, b64(800)), frame(4, b64(4800))}
                                     << qint64(2) << QList<qint64>{3, 4} << qint64(4);
    QTest::newRow("frames already played are skipped")
        << QJsonArray{frame(2, b64(800)), frame(5, b64(800)), frame(5, b64(800))} << qint64(4)
        << QList<qint64>{5} << qint64(5);
    QTest::newRow("an older id after a newer one is skipped")
        << QJsonArray{frame(9, b64(800)), frame(7, b64(800))} << qint64(0) << QList<qint64>{9}
        << qint64(9);
    QTest::newRow("invalid Base64 is dropped but counted")
        << QJsonArray{frame(1, u"AA*A"_qs), frame(2, b64(80))} << qint64(0) << QList<qint64>{2}
        << qint64(2);
    // A frame with bad data still moves the mark to its id, here 1, although nothing is played.
    QTest::newRow("odd length") << QJsonArray{frame(1, b64(801))} << qint64(0) << QList<qint64>{}
                                << qint64(1);
    // 4802 is the next even size above the 4800 accepted in the first row, so size and not oddness
    // decides.
    QTest::newRow("larger than one chunk")
        << QJsonArray{frame(1, b64(4802))} << qint64(0) << QList<qint64>{} << qint64(1);
    QTest::newRow("empty data") << QJsonArray{frame(1, u""_qs)} << qint64(0) << QList<qint64>{}
                                << qint64(1);
    QTest::newRow("data of the wrong type") << QJsonArray{frame(1, 1234), frame(2, QJsonArray{})}
                                            << qint64(0) << QList<qint64>{} << qint64(2);
    // Unlike bad data, a bad id leaves the mark at 0. 1e300 has no fraction but does not fit in
    // qint64.
    QTest::newRow("ids that are not whole numbers are ignored")
        << QJsonArray{frame(1.5, b64(80)), frame(u"3"_qs, b64(80)), frame(QJsonValue(), b64(80)),
                      frame(1e300, b64(80))}
        << qint64(0) << QList<qint64>{} << qint64(0);
    QTest::newRow("entries that are not objects")
        << QJsonArray{1, u"x"_qs, QJsonArray{}, frame(1, b64(80))} << qint64(0) << QList<qint64>{1}
        << qint64(1);
    // The mark ends at 6, so the dropped frames 1 and 2 cannot return in a later call.
    QTest::newRow("a flood keeps the newest four")
        << QJsonArray{frame(1, b64(80)), frame(2, b64(80)), frame(3, b64(80)),
                      frame(4, b64(80)), frame(5, b64(80)), frame(6, b64(80))}
        << qint64(0) << QList<qint64>{3, 4, 5, 6} << qint64(6);
}

void TestVoicePlayback::only_good_new_frames_are_played()
{
    QFETCH(QJsonArray, frames);
    QFETCH(qint64, after);
    QFETCH(QList<qint64>, played);
    QFETCH(qint64, after_now);
    const QList<VoicePlayback::Frame> got = VoicePlayback::receive(frames, after);
    QList<qint64> ids;
    for (const auto &f : got) {
        ids << f.id;
        QVERIFY(f.pcm.size() % 2 == 0 && f.pcm.size() <= VoicePlayback::MAX_CHUNK_BYTES);
    }
    QCOMPARE(ids, played);
    QCOMPARE(after, after_now);
    // A copy already advanced by the first call: the same frames are now a replay.
    qint64 again = after;
    QVERIFY(VoicePlayback::receive(frames, again).isEmpty());
    qint64 none = 0;
    QVERIFY(VoicePlayback::receive(QJsonValue(u"frames"_qs), none).isEmpty());
}

// Catches a speaker queue that grows without bound behind a fast sender, a chunk taken that is
// larger than the free space or than one chunk, and pieces played out of order.
void TestVoicePlayback::a_chunk_that_does_not_fit_is_dropped()
{
    // Milliseconds, captured by reference below: assigning to it moves the stream's time.
    qint64 clock = 0;
    // 16-bit mono at 8000 Hz is 16000 bytes a second, so 4800 bytes last 0.3 s.
    SilentAudioStream stream(8000, 1, VoicePlayback::BUFFER_SECONDS);
    stream.set_clock([&clock] { return clock; });
    VoicePlayback playback(&stream);
    QVERIFY(playback.push(QByteArray(4800, '\x01')));  // 0.3 s
    QVERIFY(playback.push(QByteArray(4000, '\x02')));  // 0.25 s
    QVERIFY(!playback.push(QByteArray(1600, '\x03'))); // 0.1 s more would pass 0.6 s
    QVERIFY(!playback.push(QByteArray(4802, '\0')));   // never more than one chunk
    // 0.05 s, or 800 bytes, is still free, so only the odd length can refuse this one.
    QVERIFY(!playback.push(QByteArray(3, '\0')));
    QCOMPARE(playback.queued_seconds(), 0.55);
    clock = 100; // 0.1 s heard
    // 0.55 - 0.1 leaves 0.45 s queued of 0.6 s.
    QCOMPARE(playback.free_seconds(), 0.15);
    QVERIFY(playback.push(QByteArray(1600, '\x04')));
    // The refused chunks leave no bytes behind, not even a part.
    QCOMPARE(stream.written(),
             QByteArray(4800, '\x01') + QByteArray(4000, '\x02') + QByteArray(1600, '\x04'));
    // Far past the end of the queue: the level must stop at zero, not turn negative.
    clock = 10000;
    QCOMPARE(playback.queued_seconds(), 0.0);
    QVERIFY(playback.push(QByteArray(4800, '\x05')));
    // The clock stands still here, so only clear() can empty the queue.
    playback.clear();
    QCOMPARE(playback.queued_seconds(), 0.0);
}

QTEST_GUILESS_MAIN(TestVoicePlayback)
#include "tst_voice_playback.moc"
