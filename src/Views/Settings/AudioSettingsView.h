#pragma once

#include "Platform/OutputDevice.h"

#include <QList>
#include <QWidget>

#include <optional>

class Discjockey;
class QComboBox;
class QLabel;
class QSlider;

// The "Audio" settings tab: the preferred output device ("Use system default" or one of the
// player's output devices) and the crossfade duration, each applied to the player at once.
class AudioSettingsView : public QWidget
{
    Q_OBJECT

public:
    explicit AudioSettingsView(Discjockey* dj, QWidget* parent = nullptr);

    const std::optional<OutputDevice>& selectedDevice() const { return m_selectedDevice; }
    double crossfadeDuration() const { return m_cfDuration; }

    // "Crossfading duration: 3s"
    static QString crossfadeText(double seconds);

    QComboBox* devicePicker() const { return m_devices; }
    QSlider* crossfadeSlider() const { return m_slider; }
    QLabel* crossfadeLabel() const { return m_sliderLabel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillDevices();
    void devicePicked(int index);
    void setCrossfade(double seconds);

    Discjockey* m_dj;
    std::optional<OutputDevice> m_selectedDevice;
    double m_cfDuration = 0;
    QList<OutputDevice> m_listed; // the devices behind the picker's options after the first
    QComboBox* m_devices;
    QSlider* m_slider;
    QLabel* m_sliderLabel;
};
