#pragma once

#include "Platform/Mixer.h"

#include <cmath>
#include <numbers>
#include <vector>

// Measurements on rendered interleaved stereo float audio.
namespace AudioSignals {

inline std::vector<float> render(Mixer& mixer, double seconds)
{
    const int frames = static_cast<int>(std::lround(seconds * mixer.sampleRate()));
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    // Device-sized blocks, as the audio callback would ask for them.
    for (int done = 0; done < frames; done += 512)
        mixer.render(out.data() + static_cast<size_t>(done) * 2, std::min(512, frames - done));
    return out;
}

inline double rms(const std::vector<float>& samples, size_t from = 0, size_t to = 0)
{
    if (to == 0 || to > samples.size())
        to = samples.size();
    if (from >= to)
        return 0;
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

inline double peak(const std::vector<float>& samples)
{
    double p = 0;
    for (float s : samples)
        p = std::max(p, double(std::fabs(s)));
    return p;
}

// Frequency of the left channel from its rising zero crossings.
inline double frequency(const std::vector<float>& samples, int sampleRate)
{
    int crossings = 0;
    long first = -1, last = -1;
    for (size_t i = 2; i < samples.size(); i += 2) {
        if (samples[i - 2] < 0 && samples[i] >= 0) {
            const long frame = long(i / 2);
            if (first < 0)
                first = frame;
            last = frame;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    return double(crossings - 1) * sampleRate / double(last - first);
}

// Largest difference between the left channel and a sine of the given amplitude and frequency
// that starts at phase 0 at frame 0, for frames firstFrame, firstFrame + 1, ...
inline double sineError(const std::vector<float>& samples, double firstFrame, double hz, int rate,
                        double amplitude = 0.5)
{
    double worst = 0;
    for (size_t i = 0; i < samples.size(); i += 2) {
        const double t = (firstFrame + double(i / 2)) / rate;
        const double expected = amplitude * std::sin(2 * std::numbers::pi * hz * t);
        worst = std::max(worst, std::fabs(samples[i] - expected));
    }
    return worst;
}

} // namespace AudioSignals
