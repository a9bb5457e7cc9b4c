/*
 * Plays a sine tone on the default audio output and blocks the caller until it ends. playtone
 * first consults the process-wide hook, which takes over the request when set. Otherwise
 * tonesamples computes the wave at the device's preferred rate, encode turns it into that device's
 * bytes, and a sink pulls them from memory while a local event loop waits. The hook is shared
 * state without a lock.
 */
#include "platform/tone.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QByteArray>
#include <QEventLoop>
#include <QMediaDevices>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace stelk {

namespace {

ToneHook& toneHook() {
    static ToneHook hook;
    return hook;
}

// The samples in the device's format, the same value on every channel.
QByteArray encode(const std::vector<float>& wave, const QAudioFormat& fmt) {
    const int channels = std::max(1, fmt.channelCount());
    const int bytes = fmt.bytesPerSample();
    QByteArray out(static_cast<qsizetype>(wave.size()) * channels * bytes, '\0');
    char* p = out.data();
    for (float v : wave) {
        for (int c = 0; c < channels; ++c) {
            switch (fmt.sampleFormat()) {
                case QAudioFormat::UInt8: {
                    // Silence sits mid-range: 0 gives 127.5, rounded to 128, and the tone's peaks
                    // of -0.5 and 0.5 give 64 and 191.
                    const auto s = static_cast<quint8>(std::lround(127.5 + 127.0 * v));
                    std::memcpy(p, &s, 1);
                    break;
                }
                case QAudioFormat::Int16: {
                    const auto s = static_cast<qint16>(std::lround(32767.0 * v));
                    std::memcpy(p, &s, 2);
                    break;
                }
                case QAudioFormat::Int32: {
                    const auto s = static_cast<qint32>(std::lround(2147483647.0 * v));
                    std::memcpy(p, &s, 4);
                    break;
                }
                default:
                    std::memcpy(p, &v, 4);
                    break;
            }
            p += bytes;
        }
    }
    return out;
}

}  // namespace

std::vector<float> tonesamples(int frequency, int milliseconds, int rate) {
    // The product is taken in long long, since 48000 samples a second times 60000 ms already
    // exceeds an int. A negative length gives an empty wave.
    const int n = std::max(0, static_cast<int>(static_cast<long long>(rate) * milliseconds / 1000));
    // Two milliseconds of samples, 96 at a rate of 48000; half the wave at most, so that the two
    // fades of a short tone never overlap.
    const int fade = std::min(n / 2, rate / 500);
    std::vector<float> out(static_cast<std::size_t>(n));
    // Half the full scale: loud enough to hear, far from clipping.
    constexpr double amplitude = 0.5;
    for (int i = 0; i < n; ++i) {
        double v = amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate);
        if (fade > 0) v *= std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(n - 1 - i) / fade});
        out[static_cast<std::size_t>(i)] = static_cast<float>(v);
    }
    return out;
}

ToneHook setToneHook(ToneHook hook) {
    ToneHook old = std::move(toneHook());
    toneHook() = std::move(hook);
    return old;
}

void playtone(int frequency, int milliseconds) {
    // The hook is asked before the arguments are checked, so it also receives requests of zero or
    // negative pitch or length.
    if (const ToneHook& hook = toneHook()) {
        hook(frequency, milliseconds);
        return;
    }
    if (frequency <= 0 || milliseconds <= 0) return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return;
    QAudioFormat fmt = device.preferredFormat();
    if (fmt.sampleRate() <= 0) return;

    QByteArray data = encode(tonesamples(frequency, milliseconds, fmt.sampleRate()), fmt);
    // The buffer reads data in place, so data must outlive both it and the sink.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QAudioSink sink(device, fmt);
    QEventLoop loop;
    QObject::connect(&sink, &QAudioSink::stateChanged, &loop, [&loop](QAudio::State s) {
        if (s == QAudio::IdleState || s == QAudio::StoppedState) loop.quit();
    });
    // A device that never reports the end must not hold the program.
    QTimer::singleShot(milliseconds + 500, &loop, &QEventLoop::quit);
    sink.start(&buffer);
    if (sink.error() != QAudio::NoError) return;
    // The caller waits for the tone; keys typed meanwhile wait too, so a
    // tone never starts inside another.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    sink.stop();
}

}  // namespace stelk
