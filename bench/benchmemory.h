// The peak resident memory of a benchmark, for the targets that are about
// memory rather than time (Linux: VmHWM, which clear_refs resets).
#pragma once

#include <QByteArray>
#include <QFile>

inline void resetPeakMemory() {
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// In MB since the last reset; -1 where the system does not tell.
inline double peakMemoryMB() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return -1;
}
