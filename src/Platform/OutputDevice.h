#pragma once

#include <QString>

#include <optional>

// An audio device as the audio engine lists it.
struct OutputDevice
{
    QString name;
    std::optional<int> inputChannels;
    std::optional<int> outputChannels;
    quint32 id = 0;

    bool operator==(const OutputDevice&) const = default;

    // Stable 32-bit FNV-1a hash of the direction and the device name: the same in every run.
    static quint32 idFor(bool isCapture, const QString& name);
};
