#pragma once

#include <QString>

// Texts of playback times in whole seconds: "m:ss", or "h:mm:ss" for tracks longer than an hour.
namespace PlaybackTime {

enum class Pattern { MinuteSecond, HourMinuteSecond };

// The pattern both times of a track use: hours only when the duration is above 3600 s.
Pattern patternFor(double duration);

// Seconds in the pattern, fractions cut off; negative or not-a-number values read as 0.
// In the minute:second pattern the minutes are not limited to 59 ("60:00").
QString format(double seconds, Pattern pattern);

} // namespace PlaybackTime
