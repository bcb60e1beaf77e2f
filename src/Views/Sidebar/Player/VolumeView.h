#pragma once

#include <QWidget>

class Discjockey;
class PlainButton;
class QFrame;
class QSlider;

// The master volume: a speaker button whose waves follow the level, opening a popover with a
// slider from 0 to 1. Moving the slider sets the player's volume at once.
class VolumeView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int SymbolSize = 15;
    // The slider's integer positions per unit of volume.
    static constexpr int SliderSteps = 1000;
    static constexpr int SliderWidth = 200;
    static constexpr int PopoverPadding = 10;

    explicit VolumeView(Discjockey* dj, QWidget* parent = nullptr);

    // The speaker symbol for a level: no waves at 0, then one, two or three waves for each
    // further third.
    static QString symbolFor(double volume);

    // The level the button and the slider show, 0..1.
    double volume() const { return m_volume; }

    void showPopover();
    bool isShowingPopover() const;

    PlainButton* button() const { return m_button; }
    QSlider* slider() const { return m_slider; }
    QFrame* popover() const { return m_popover; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void loadVolume();
    void sliderMoved(int position);
    void refreshSymbol();

    Discjockey* m_dj;
    PlainButton* m_button;
    QFrame* m_popover;
    QSlider* m_slider;
    double m_volume = 0;
    bool m_shown = false;
};
