/*
 * Builds the audio settings tab and keeps it in step with the player. The device list holds "Use
 * system default" first and then each device the player reports. m_listed keeps those devices in
 * the same order, so list index i maps to m_listed[i - 1]. The list is rebuilt on each show with
 * signals blocked, and only a user's activation reaches devicePicked. The crossfade slider works
 * in whole seconds. setCrossfade is the single path that updates the duration, label, slider and
 * player, and it does nothing for an unchanged value.
 */
#include "Views/Settings/AudioSettingsView.h"

#include "Services/Discjockey.h"
#include "Services/MediaPlayer.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

AudioSettingsView::AudioSettingsView(Discjockey* dj, QWidget* parent)
    : QWidget(parent), m_dj(dj), m_selectedDevice(dj->player()->savedDevice()), m_devices(new QComboBox),
      m_slider(new QSlider(Qt::Horizontal)), m_sliderLabel(new QLabel)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(18);

    auto* deviceRow = new QHBoxLayout;
    auto* deviceLabel = new QLabel(tr("Preferred output device:"));
    deviceLabel->setTextFormat(Qt::PlainText);
    deviceLabel->setBuddy(m_devices);
    m_devices->setObjectName(QStringLiteral("outputDevice"));
    m_devices->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_devices->setMinimumWidth(220);
    deviceRow->addStretch(1);
    deviceRow->addWidget(deviceLabel);
    deviceRow->addWidget(m_devices);
    deviceRow->addStretch(1);
    layout->addLayout(deviceRow);

    auto* crossfade = new QVBoxLayout;
    crossfade->setSpacing(4);
    m_sliderLabel->setObjectName(QStringLiteral("crossfadeLabel"));
    m_sliderLabel->setTextFormat(Qt::PlainText);
    m_sliderLabel->setAlignment(Qt::AlignCenter);
    m_slider->setObjectName(QStringLiteral("crossfade"));
    m_slider->setRange(0, int(MediaPlayer::MaxCrossfadeDuration));
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setTickInterval(1);
    m_slider->setFixedWidth(350);
    auto* sliderRow = new QHBoxLayout;
    sliderRow->setSpacing(8);
    auto* minLabel = new QLabel(QStringLiteral("0s"));
    auto* maxLabel = new QLabel(QStringLiteral("10s"));
    for (QLabel* end : {minLabel, maxLabel})
        end->setForegroundRole(QPalette::PlaceholderText);
    sliderRow->addStretch(1);
    sliderRow->addWidget(minLabel);
    sliderRow->addWidget(m_slider);
    sliderRow->addWidget(maxLabel);
    sliderRow->addStretch(1);
    crossfade->addWidget(m_sliderLabel);
    crossfade->addLayout(sliderRow);
    layout->addLayout(crossfade);
    layout->addStretch(1);

    fillDevices();
    connect(m_devices, &QComboBox::activated, this, &AudioSettingsView::devicePicked);

    // The slider starts at the stored duration; a stored value other than 0 is written back.
    m_sliderLabel->setText(crossfadeText(m_cfDuration));
    setCrossfade(m_dj->player()->crossfadeDuration());
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) { setCrossfade(value); });
}

QString AudioSettingsView::crossfadeText(double seconds)
{
    // The 'g' format with six significant digits drops trailing zeros, so 3.0 shows as "3" and 2.5
    // as "2.5".
    return tr("Crossfading duration: %1s").arg(QString::number(seconds, 'g', 6));
}

void AudioSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fillDevices(); // the devices present now
}

void AudioSettingsView::fillDevices()
{
    const QSignalBlocker blocker(m_devices);
    m_listed = m_dj->player()->outputDevices();
    m_devices->clear();
    m_devices->addItem(tr("Use system default"));
    int selected = 0;
    for (qsizetype i = 0; i < m_listed.size(); ++i) {
        m_devices->addItem(m_listed[i].name); // names verbatim
        // For example, devices [A, B] with B saved give selected = 2. A saved device that is
        // absent leaves the default entry shown, while m_selectedDevice still names that device.
        if (m_selectedDevice && m_listed[i] == *m_selectedDevice)
            selected = int(i) + 1;
    }
    m_devices->setCurrentIndex(selected);
}

void AudioSettingsView::devicePicked(int index)
{
    std::optional<OutputDevice> picked;
    if (index > 0 && index <= m_listed.size())
        picked = m_listed[index - 1];
    // Choosing the current entry again sends nothing to the player. Choosing the default while an
    // absent device is saved does call unsetDevice.
    if (picked == m_selectedDevice)
        return;
    m_selectedDevice = picked;
    if (picked)
        m_dj->player()->setDevice(*picked);
    else
        m_dj->player()->unsetDevice();
}

void AudioSettingsView::setCrossfade(double seconds)
{
    if (seconds == m_cfDuration)
        return;
    m_cfDuration = seconds;
    m_sliderLabel->setText(crossfadeText(seconds));
    // The slider shows the rounded value while the stored duration keeps its fraction: 2.5 puts
    // the slider at 3, but the label and the player get 2.5. Blocking signals stops valueChanged
    // from feeding the rounded 3 back into setCrossfade.
    if (m_slider->value() != int(std::lround(seconds))) {
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(int(std::lround(seconds)));
    }
    m_dj->player()->setCrossfadeDuration(seconds);
}
