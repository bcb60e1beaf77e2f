/*
 * Turns playback positions and durations into clock texts for the player display.
 */
#include "Views/Sidebar/Player/PlayerInfo/PlaybackTime.h"

#include <cmath>
#include <limits>

namespace PlaybackTime {

Pattern patternFor(double duration)
{
    // Exactly 3600 s stays in minute:second form and shows as "60:00".
    return duration > 3600 ? Pattern::HourMinuteSecond : Pattern::MinuteSecond;
}

QString format(double seconds, Pattern pattern)
{
    // Whole seconds; anything unusable shows as 0 rather than a meaningless number.
    constexpr double limit = double(std::numeric_limits<qint32>::max());
    // The value is clamped to the qint32 range before truncation, so huge inputs do not overflow.
    // For example, 3725.9 becomes 3725, shown as "1:02:05" in hour form or "62:05" in minute form.
    const qint64 total = std::isfinite(seconds) && seconds > 0 ? qint64(std::floor(std::min(seconds, limit))) : 0;
    const qint64 secs = total % 60;
    if (pattern == Pattern::MinuteSecond)
        return QStringLiteral("%1:%2").arg(total / 60).arg(secs, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600)
        .arg((total / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(secs, 2, 10, QLatin1Char('0'));
}

} // namespace PlaybackTime
