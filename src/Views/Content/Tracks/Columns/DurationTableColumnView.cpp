#include "Views/Content/Tracks/Columns/DurationTableColumnView.h"

#include <cmath>

QString DurationTableColumnView::text(const Track& track)
{
    return format(track.duration());
}

QString DurationTableColumnView::format(std::optional<double> seconds)
{
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0)
        return QString();
    // nearbyint rounds halves to even under the default rounding mode.
    const double rounded = std::nearbyint(*seconds);
    if (rounded > 9.0e15) // beyond exact integers; nothing real lasts this long
        return QString();
    const qint64 total = qint64(rounded);
    const qint64 secs = total % 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // The style is chosen on the exact value: 3600.4 s is past the hour although it shows 1:00:00.
    if (*seconds > 3600.0) {
        const qint64 hours = total / 3600;
        const qint64 minutes = (total / 60) % 60;
        return QString::number(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(secs);
    }
    return two(total / 60) + QLatin1Char(':') + two(secs);
}
