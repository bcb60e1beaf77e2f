#pragma once

#include "Platform/OutputDevice.h"

#include <QList>

#include <memory>
#include <optional>

class Mixer;

// Sends a mixer to an audio output device through SDL's audio subsystem.
class AudioEngine
{
public:
    AudioEngine();    // no output yet
    ~AudioEngine();   // closes the device before anything else goes
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    void setOutput(std::shared_ptr<Mixer> mixer);
    // Opens the chosen device (or the default one) and starts rendering. Running already: true.
    // No device, no output or no audio subsystem: false with the reason in error.
    bool start(QString* error = nullptr);
    void stop();
    bool isRunning() const;

    void setOutputDevice(const OutputDevice& device);   // reopens when running
    std::optional<OutputDevice> currentOutputDevice() const;

    static QList<OutputDevice> allDevices();      // outputs, then inputs, in SDL's order
    static QList<OutputDevice> outputDevices();   // outputChannels > 0

    struct Device;

private:
    std::unique_ptr<Device> m_device;
};
