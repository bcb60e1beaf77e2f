#include "Platform/Mixer.h"

#include "Platform/FilePlayer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Full-scale gain changes take 10 ms: fast enough to follow a fade, slow enough not to click.
float gainStep(int sampleRate)
{
    return 1.0f / (0.01f * static_cast<float>(sampleRate));
}

} // namespace

Mixer::Mixer(int sampleRate)
    : m_sampleRate(sampleRate > 0 ? sampleRate : 44100)
    , m_inputs(new InputList)
{
}

Mixer::~Mixer()
{
    // The device is closed before the mixer goes, so the audio thread no longer reads the list.
    std::unique_ptr<InputList> last(m_inputs.exchange(nullptr));
    if (last) {
        for (const auto& player : *last)
            player->detach();
    }
    for (InputList* list : m_retired)
        delete list;
}

float Mixer::volume() const
{
    return m_volume.load(std::memory_order_relaxed);
}

void Mixer::setVolume(float volume)
{
    m_volume.store(std::clamp(volume, 0.0f, 1.0f), std::memory_order_relaxed);
}

void Mixer::addInput(std::shared_ptr<FilePlayer> player)
{
    if (!player)
        return;
    const InputList* current = m_inputs.load(std::memory_order_acquire);
    if (std::find(current->begin(), current->end(), player) != current->end())
        return;
    player->attach(m_sampleRate);
    auto* next = new InputList(*current);
    next->push_back(std::move(player));
    publish(next);
}

void Mixer::removeInput(const std::shared_ptr<FilePlayer>& player)
{
    const InputList* current = m_inputs.load(std::memory_order_acquire);
    auto it = std::find(current->begin(), current->end(), player);
    if (it == current->end())
        return;
    auto* next = new InputList(*current);
    next->erase(next->begin() + (it - current->begin()));
    publish(next);
    player->detach();
}

int Mixer::inputCount() const
{
    return static_cast<int>(m_inputs.load(std::memory_order_acquire)->size());
}

void Mixer::publish(InputList* next)
{
    m_retired.push_back(m_inputs.exchange(next, std::memory_order_seq_cst));
    // A render lasts well under a millisecond: wait briefly so that removed players are released
    // now, on this thread; a list still in use is freed by a later change or with the mixer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (true) {
        collectRetired();
        if (m_retired.empty() || std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void Mixer::collectRetired()
{
    const InputList* inUse = m_inUse.load(std::memory_order_seq_cst);
    std::erase_if(m_retired, [inUse](InputList* list) {
        if (list == inUse)
            return false;
        delete list;
        return true;
    });
}

void Mixer::render(float* out, int frames)
{
    renderImpl(out, frames, true);
}

void Mixer::renderRealtime(float* out, int frames)
{
    renderImpl(out, frames, false);
}

void Mixer::renderImpl(float* out, int frames, bool wait)
{
    if (frames <= 0)
        return;
    std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));

    // Hazard pointer: announce the list before reading it, then make sure it is still current.
    InputList* list = m_inputs.load(std::memory_order_seq_cst);
    while (true) {
        m_inUse.store(list, std::memory_order_seq_cst);
        InputList* again = m_inputs.load(std::memory_order_seq_cst);
        if (again == list)
            break;
        list = again;
    }
    if (list) {
        for (const auto& player : *list)
            player->renderAdd(out, frames, wait);
    }
    m_inUse.store(nullptr, std::memory_order_seq_cst);

    const float target = m_volume.load(std::memory_order_relaxed);
    // After silence there is nothing to glide from: sound starts at the set volume.
    float gain = m_quiet ? target : m_gain;
    m_quiet = std::all_of(out, out + 2 * static_cast<size_t>(frames), [](float s) { return s == 0.0f; });
    if (gain == target) {
        m_gain = gain;
        if (gain != 1.0f) {
            for (int i = 0; i < frames * 2; ++i)
                out[i] *= gain;
        }
    } else {
        const float step = gainStep(m_sampleRate);
        for (int i = 0; i < frames; ++i) {
            if (gain < target)
                gain = std::min(target, gain + step);
            else if (gain > target)
                gain = std::max(target, gain - step);
            out[2 * i] *= gain;
            out[2 * i + 1] *= gain;
        }
        m_gain = gain;
    }
}
