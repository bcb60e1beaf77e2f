#include "Platform/AudioEngine.h"

#include "Platform/Mixer.h"

struct AudioEngine::Device
{
    std::shared_ptr<Mixer> mixer;
};

AudioEngine::AudioEngine() : m_device(std::make_unique<Device>()) {}
AudioEngine::~AudioEngine() = default;
void AudioEngine::setOutput(std::shared_ptr<Mixer> mixer) { m_device->mixer = std::move(mixer); }
bool AudioEngine::start(QString* error)
{
    if (error)
        *error = QStringLiteral("No audio output device");
    return false;
}
void AudioEngine::stop() {}
bool AudioEngine::isRunning() const { return false; }
void AudioEngine::setOutputDevice(const OutputDevice&) {}
std::optional<OutputDevice> AudioEngine::currentOutputDevice() const { return std::nullopt; }
QList<OutputDevice> AudioEngine::allDevices() { return {}; }
QList<OutputDevice> AudioEngine::outputDevices() { return {}; }
