/*
 * Checks how raw device bytes become stereo frames and how frames queue until they are taken,
 * without a working microphone. The conversion test feeds a data table to the static to_frames,
 * which takes whole frames off the byte array and leaves the rest for the next read. The other
 * tests drive an AudioIn object, one after a failed start and one by appending frames directly.
 */
#include "platform/audio_in.h"

#include <QTest>
#include <QtEndian>

namespace {

QAudioFormat format_of(QAudioFormat::SampleFormat sample, int channels)
{
    QAudioFormat f;
    f.setSampleRate(48000);
    f.setChannelCount(channels);
    f.setSampleFormat(sample);
    return f;
}

} // namespace

class TestAudioIn : public QObject {
    Q_OBJECT

private slots:
    void device_samples_become_stereo_frames_data();
    void device_samples_become_stereo_frames();
    void a_missing_device_leaves_nothing_open();
    void the_queue_keeps_the_newest_half_second();
};

// Catches a wrong scale or sign per sample format, mono not duplicated, extra channels read as
// frames, or a partial frame lost between two reads.
void TestAudioIn::device_samples_become_stereo_frames_data()
{
    QTest::addColumn<int>("sample");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<double>>("left_right");
    QTest::addColumn<int>("left_over");
    QByteArray int16(6, '\0');
    // Full scale is 32768, so 16384 gives 0.5 and -32768 exactly -1.0; left(5) below then cuts the
    // third sample in half.
    qToLittleEndian<qint16>(16384, int16.data());
    qToLittleEndian<qint16>(-32768, int16.data() + 2);
    QTest::newRow("int16 mono, one byte left") << int(QAudioFormat::Int16) << 1 << int16.left(5)
                                               << QList<double>{0.5, 0.5, -1.0, -1.0} << 1;
    QByteArray floats(12, '\0');
    // A stereo float frame takes 8 bytes, so these 12 hold one frame, and the 4 bytes of 0.75 stay
    // behind.
    qToLittleEndian<float>(0.25f, floats.data());
    qToLittleEndian<float>(-2.0f, floats.data() + 4);
    qToLittleEndian<float>(0.75f, floats.data() + 8);
    QTest::newRow("float stereo, out of range clamped, half frame left")
        << int(QAudioFormat::Float) << 2 << floats << QList<double>{0.25, -1.0} << 4;
    // Unsigned bytes centre on 128: 0xc0 is (192 - 128) / 128 = 0.5 and 0x40 is -0.5. The third
    // byte of each frame is dropped. The explicit length is needed because the data holds a zero
    // byte.
    QTest::newRow("uint8 three channels")
        << int(QAudioFormat::UInt8) << 3 << QByteArray("\x80\xc0\x00\x40\x80\xff", 6)
        << QList<double>{0.0, 0.5, -0.5, 0.0} << 0;
    QByteArray int32(4, '\0');
    qToLittleEndian<qint32>(-1073741824, int32.data());
    QTest::newRow("int32 mono") << int(QAudioFormat::Int32) << 1 << int32
                                << QList<double>{-0.5, -0.5} << 0;
}

void TestAudioIn::device_samples_become_stereo_frames()
{
    QFETCH(int, sample);
    QFETCH(int, channels);
    QFETCH(QByteArray, data);
    QFETCH(QList<double>, left_right);
    QFETCH(int, left_over);
    const AudioFrames frames =
        AudioIn::to_frames(data, format_of(QAudioFormat::SampleFormat(sample), channels));
    QList<double> got;
    for (const AudioFrame &f : frames)
        got << f.left << f.right;
    QCOMPARE(got, left_right);
    QCOMPARE(data.size(), left_over);
}

// Catches a failed open that leaves a half-made source behind or reports itself as capturing.
void TestAudioIn::a_missing_device_leaves_nothing_open()
{
    AudioIn in;
    QVERIFY(!in.start("no-such-microphone"));
    QVERIFY(!in.active());
    QCOMPARE(in.source_rate(), 0.0);
    QCOMPARE(in.get_frames_available(), 0);
    // Clearing and reading must work with no source open; the read gives an empty list, not ten
    // silent frames.
    in.clear_buffer();
    QVERIFY(in.get_buffer(10).isEmpty());
}

// Catches a capture queue that grows while nobody takes from it (delay that never goes away).
void TestAudioIn::the_queue_keeps_the_newest_half_second()
{
    AudioIn in;
    AudioFrames frames(30000);
    for (int i = 0; i < frames.size(); ++i)
        frames[i] = {double(i), 0.0};
    in.append(frames);
    // 24000 frames are half a second at 48 kHz. The oldest 30000 - 24000 = 6000 are dropped, so
    // the first one left carries 6000.
    QCOMPARE(in.get_frames_available(), 24000);
    const AudioFrames first = in.get_buffer(2);
    QCOMPARE(first[0].left, 6000.0);
    QCOMPARE(first[1].left, 6001.0);
    QCOMPARE(in.get_frames_available(), 23998);
    in.clear_buffer();
    QCOMPARE(in.get_frames_available(), 0);
}

QTEST_GUILESS_MAIN(TestAudioIn)
#include "tst_audio_in.moc"
