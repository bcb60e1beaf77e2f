#pragma once

#include <atomic>
#include <memory>
#include <vector>

class FilePlayer;

// Sums its file players, each at its own volume, under a master volume. Inputs are added and
// removed on the main thread; the audio thread reads an immutable input list that is swapped
// atomically, so rendering never locks.
class Mixer
{
public:
    explicit Mixer(int sampleRate = 44100);   // volume 1.0
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    float volume() const;
    void setVolume(float volume);   // master gain, clamped to 0..1, applied smoothly

    void addInput(std::shared_ptr<FilePlayer> player);
    void removeInput(const std::shared_ptr<FilePlayer>& player);   // detaches and releases
    int inputCount() const;

    int sampleRate() const { return m_sampleRate; }   // players decode to it, float stereo

    // Offline rendering (tests, benchmarks): waits for the decoders, so the players' time
    // advances exactly with the frames rendered.
    void render(float* interleavedStereo, int frames);
    // Device callback: never blocks, allocates or locks; an underrun renders silence.
    void renderRealtime(float* interleavedStereo, int frames);

private:
    using InputList = std::vector<std::shared_ptr<FilePlayer>>;
    void renderImpl(float* out, int frames, bool wait);
    void publish(InputList* next);
    void collectRetired();

    const int m_sampleRate;
    std::atomic<float> m_volume{1.0f};
    float m_gain = 1.0f;   // audio thread
    bool m_quiet = true;   // audio thread: the last buffer was silent
    std::atomic<InputList*> m_inputs;
    std::atomic<InputList*> m_inUse{nullptr};   // hazard pointer of the audio thread
    std::vector<InputList*> m_retired;         // main thread
};
