/*
 * Records a short take and measures audio for drawing. A timer calls `pull`, which drains the
 * microphone through `chain` into `samples`. The time limit, `stop` and a microphone failure lead
 * through `end` to the `finished` signal, whereas `discard` ends without it. `VoiceShape::of` does
 * not depend on the recorder: it reduces PCM to mono at 8000 Hz, collects peaks per bin and a
 * pitch per window, and smooths the pitch line.
 */
#include "voice_take.h"

#include "platform/audio_in.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <vector>

VoiceTake::VoiceTake(QObject *parent)
    : QObject(parent)
{
    chain.enabled = false;
    puller.setInterval(PULL_MS);
    connect(&puller, &QTimer::timeout, this, &VoiceTake::pull);
}

// Defined here, where `AudioIn` is a complete type, because the unique_ptr member must be able to
// delete it.
VoiceTake::~VoiceTake() = default;

bool VoiceTake::start(const QByteArray &device)
{
    // The new microphone is opened before the old take is ended, so a failed start leaves a
    // running take and its samples as they were.
    auto opened = std::make_unique<AudioIn>();
    if (!opened->start(device))
        return false;
    end();
    microphone = std::move(opened);
    connect(microphone.get(), &AudioIn::failed, this, [this] {
        end();
        emit finished();
    });
    microphone->clear_buffer();
    chain.reset();
    samples.clear();
    puller.start();
    return true;
}

bool VoiceTake::recording() const
{
    return microphone != nullptr;
}

void VoiceTake::stop()
{
    if (!recording())
        return;
    // A last pull fetches what arrived since the previous tick. It may reach the limit and emit
    // `finished` itself, so `recording` is asked again to avoid a second signal.
    pull();
    if (recording()) {
        end();
        emit finished();
    }
}

void VoiceTake::discard()
{
    end();
    samples.clear();
}

void VoiceTake::end()
{
    puller.stop();
    if (microphone) {
        // Disconnecting comes before stopping, so a `failed` raised by the stop cannot lead back
        // into `end`.
        microphone->disconnect(this);
        microphone->stop();
        // Deleted later: `failed` may be what called this.
        microphone.release()->deleteLater();
    }
}

void VoiceTake::pull()
{
    if (!microphone)
        return;
    const int available = microphone->get_frames_available();
    if (available > 0)
        samples += chain.encode(microphone->get_buffer(available), microphone->source_rate());
    // Six seconds of 8000 two-byte samples make 96000 bytes. The last pull may run past that, and
    // the surplus is cut off.
    const qsizetype limit = qsizetype(MAX_SECONDS * VoiceDsp::OUTPUT_RATE) * 2;
    if (samples.size() >= limit) {
        samples.truncate(limit);
        end();
        emit finished();
    }
}

namespace VoiceShape {

namespace {

// Mono floats at 8000 Hz: channels averaged, each output sample the mean of the input samples
// it spans (enough against aliasing for a picture and a pitch line).
QList<float> mono_8k(const Pcm &pcm)
{
    QList<float> out;
    if (!pcm.valid())
        return out;
    const qsizetype frames = pcm.samples.size() / (2 * pcm.channels);
    const auto *data = reinterpret_cast<const uchar *>(pcm.samples.constData());
    const auto sample = [&](qsizetype frame) {
        float sum = 0;
        for (int c = 0; c < pcm.channels; ++c)
            sum += qFromLittleEndian<qint16>(data + 2 * (frame * pcm.channels + c)) / 32768.0f;
        return sum / float(pcm.channels);
    };
    const double step = double(pcm.rate) / VoiceDsp::OUTPUT_RATE;
    out.reserve(qsizetype(frames / step) + 1);
    // The tolerance keeps rounding in `at` from losing the last output sample. With a source below
    // 8000 Hz the step is under 1, and `to` still spans at least one frame, so frames repeat.
    for (double at = 0; at + step <= double(frames) + 1e-9; at += step) {
        const qsizetype from = qsizetype(at), to = std::max(from + 1, qsizetype(at + step));
        float sum = 0;
        for (qsizetype f = from; f < to && f < frames; ++f)
            sum += sample(f);
        out << sum / float(to - from);
    }
    return out;
}

// A median of five inside each voiced run takes out single jumps (an octave off, a consonant),
// and runs shorter than three frames (60 ms) are no syllable: they are dropped.
void smooth(QList<float> &pitch)
{
    // The medians are read from an untouched copy, so a corrected value does not influence the
    // next one.
    const QList<float> raw = pitch;
    const qsizetype n = raw.size();
    for (qsizetype i = 0; i < n;) {
        if (raw[i] <= 0) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && raw[end] > 0)
            ++end;
        for (qsizetype k = i; k < end; ++k) {
            if (end - i < 3) {
                pitch[k] = 0;
                continue;
            }
            // Near the ends of a run the window shrinks, and with an even count the upper middle
            // value is taken. A run of 200, 400, 205 becomes 205 throughout.
            float window[5];
            int m = 0;
            for (qsizetype j = std::max(i, k - 2); j <= std::min(end - 1, k + 2); ++j)
                window[m++] = raw[j];
            std::nth_element(window, window + m / 2, window + m);
            pitch[k] = window[m / 2];
        }
        i = end;
    }
}

} // namespace

double pitch_of(const float *x, int n, int rate)
{
    // At 8000 Hz the lags run from 20 to 114 samples, and the input must hold two of the longest
    // periods, 228 samples.
    const int shortest = int(rate / MAX_PITCH), longest = int(rate / MIN_PITCH);
    if (n < 2 * longest)
        return 0.0;
    double energy = 0;
    for (int i = 0; i < n; ++i)
        energy += double(x[i]) * x[i];
    if (energy <= 1e-9)
        return 0.0;
    double best = 0;
    int best_lag = 0;
    // Scores reach one lag past `longest`, so that the peak test below has a right neighbour
    // there.
    std::vector<double> score(size_t(longest + 2), 0.0);
    for (int lag = shortest; lag <= longest + 1; ++lag) {
        double sum = 0, a = 0, b = 0;
        for (int i = 0; i + lag < n; ++i) {
            sum += double(x[i]) * x[i + lag];
            a += double(x[i]) * x[i];
            b += double(x[i + lag]) * x[i + lag];
        }
        // Dividing by the energy of both overlapping parts keeps the shorter overlap at long lags
        // from lowering the score.
        score[size_t(lag)] = (a > 0 && b > 0) ? sum / std::sqrt(a * b) : 0.0;
    }
    // The first strong peak, not the highest: a lag of two periods scores nearly as well.
    double top = 0;
    for (int lag = shortest; lag <= longest; ++lag)
        top = std::max(top, score[size_t(lag)]);
    if (top < 0.5)
        return 0.0;
    for (int lag = shortest + 1; lag <= longest; ++lag) {
        const double s = score[size_t(lag)];
        // For a 200 Hz voice, lag 40 and lag 80 score almost alike; accepting 90% of the top takes
        // lag 40 and avoids reporting 100 Hz.
        if (s >= 0.9 * top && s >= score[size_t(lag - 1)] && s >= score[size_t(lag + 1)]) {
            best = s;
            best_lag = lag;
            break;
        }
    }
    if (best_lag == 0)
        return 0.0;
    // A parabola through the peak and its neighbours places it between whole lags.
    const double l = score[size_t(best_lag - 1)], c = best, r = score[size_t(best_lag + 1)];
    const double denominator = l - 2 * c + r;
    // The shift leans towards the higher neighbour: scores 0.8, 1.0, 0.9 around lag 40 give about
    // 0.17, hence 199.2 Hz instead of 200.
    const double shift = denominator != 0 ? 0.5 * (l - r) / denominator : 0.0;
    return rate / (best_lag + std::clamp(shift, -0.5, 0.5));
}

Shape of(const Pcm &pcm, int bins)
{
    Shape shape;
    const QList<float> x = mono_8k(pcm);
    const int rate = VoiceDsp::OUTPUT_RATE;
    shape.seconds = double(x.size()) / rate;
    if (x.isEmpty() || bins <= 0)
        return shape;
    float loudest = 0;
    for (float v : x)
        loudest = std::max(loudest, std::abs(v));
    shape.peaks.fill(0.0f, bins);
    for (qsizetype i = 0; i < x.size(); ++i) {
        // Samples are spread evenly over the bins; with fewer samples than bins some bins stay 0.
        const qsizetype bin = std::min<qsizetype>(bins - 1, i * bins / x.size());
        shape.peaks[bin] = std::max(shape.peaks[bin], std::abs(x[i]));
    }
    // Quiet frames (below a tenth of the loudest sample's level) count as unvoiced.
    const int hop = rate / FRAME_RATE, window = 2 * int(rate / MIN_PITCH) + hop;
    // The hop is 160 samples and the window 388, so neighbouring windows overlap, and audio
    // shorter than 388 samples gets no pitch values.
    for (qsizetype at = 0; at + window <= x.size(); at += hop) {
        double sum = 0;
        for (int i = 0; i < window; ++i)
            sum += double(x[at + i]) * x[at + i];
        // The strict comparison also makes complete silence, where both sides are 0, unvoiced.
        const bool loud = std::sqrt(sum / window) > 0.1 * loudest;
        shape.pitch << float(loud ? pitch_of(x.constData() + at, window, rate) : 0.0);
    }
    smooth(shape.pitch);
    return shape;
}

} // namespace VoiceShape
