#pragma once

#include <QByteArray>
#include <QFile>

namespace BenchSupport {

// A memory figure of this process from /proc/self/status ("VmRSS", "VmHWM", ...), in MiB; 0 when
// it cannot be read.
inline double processMemoryMiB(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = field + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

} // namespace BenchSupport
