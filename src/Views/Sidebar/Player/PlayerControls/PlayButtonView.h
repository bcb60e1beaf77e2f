#pragma once

#include <QWidget>

class Discjockey;
class PlainButton;
class QShortcut;

// Play or pause, following the player: "pause.fill" while playing, "play.fill" otherwise.
// Space with no modifier presses it while its window is active, wherever the focus is, except
// in a text input, which keeps Space for typing.
class PlayButtonView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int SymbolSize = 24;
    static constexpr int Frame = 30;
    static constexpr int Padding = 5;

    explicit PlayButtonView(Discjockey* dj, QWidget* parent = nullptr);

    PlainButton* button() const { return m_button; }
    QShortcut* shortcut() const { return m_shortcut; }

    // Pauses while playing; otherwise plays from the queue or resumes.
    void press();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    Discjockey* m_dj;
    PlainButton* m_button;
    QShortcut* m_shortcut;
};
