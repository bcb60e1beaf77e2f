/*
 * Derives a device id by hashing a direction prefix, then the UTF-8 name.
 */
#include "Platform/OutputDevice.h"

quint32 OutputDevice::idFor(bool isCapture, const QString& name)
{
    quint32 hash = 2166136261u;
    auto feed = [&hash](const QByteArray& bytes) {
        for (const char c : bytes) {
            hash ^= static_cast<quint8>(c);
            hash *= 16777619u;
        }
    };
    // The prefix gives a capture and a playback device of the same name different input.
    feed(isCapture ? QByteArrayLiteral("in:") : QByteArrayLiteral("out:"));
    feed(name.toUtf8());
    return hash;
}
