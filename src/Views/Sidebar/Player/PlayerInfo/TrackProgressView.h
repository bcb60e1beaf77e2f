#pragma once

#include "Views/Sidebar/Player/PlayerInfo/PlaybackTime.h"

#include <QWidget>

#include <functional>

class ProgressBar;
class QLabel;

// The playing position: a progress bar that seeks where it is clicked, and below it the elapsed
// and the total time of the current track.
class TrackProgressView : public QWidget
{
    Q_OBJECT

public:
    using Seek = std::function<void(double seconds)>;

    explicit TrackProgressView(Seek seek, QWidget* parent = nullptr);

    void setCurrentProgress(float progress);
    void setCurrentTime(double seconds);
    void setCurrentSongDuration(double seconds);

    double currentTime() const { return m_time; }
    double currentSongDuration() const { return m_duration; }

    // The time a click at x (from the bar's leading edge) seeks to: x / 2.4 percent of the
    // duration, the bar being 240 wide.
    static double seekTarget(double x, double duration);

    ProgressBar* bar() const { return m_bar; }
    QLabel* elapsedLabel() const { return m_elapsed; }
    QLabel* totalLabel() const { return m_total; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshTimes();
    void tintLabels();

    Seek m_seek;
    ProgressBar* m_bar;
    QLabel* m_elapsed;
    QLabel* m_total;
    double m_time = 0;
    double m_duration = 0;
};
