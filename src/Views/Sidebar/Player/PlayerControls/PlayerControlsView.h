#pragma once

#include <QWidget>

class Discjockey;
class Librarian;
class PlainButton;
class PlayButtonView;

// Shuffle, previous, play or pause, next and repeat. Previous is enabled while there is a
// history, next while the queue holds tracks; shuffle and repeat are drawn at half opacity
// while off. The controls act on the controller only.
class PlayerControlsView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ToggleSymbolSize = 12;
    static constexpr int SkipSymbolSize = 18;
    static constexpr qreal OffOpacity = 0.5;

    PlayerControlsView(Discjockey* dj, Librarian* librarian, QWidget* parent = nullptr);

    PlainButton* shuffleButton() const { return m_shuffle; }
    PlainButton* previousButton() const { return m_previous; }
    PlayButtonView* playButton() const { return m_play; }
    PlainButton* nextButton() const { return m_next; }
    PlainButton* repeatButton() const { return m_repeat; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshSymbols();
    void refreshEnabled();

    Discjockey* m_dj;
    PlainButton* m_shuffle;
    PlainButton* m_previous;
    PlayButtonView* m_play;
    PlainButton* m_next;
    PlainButton* m_repeat;
};
