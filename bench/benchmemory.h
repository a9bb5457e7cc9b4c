// The resident memory of a benchmark, for the targets that are about
// memory rather than time (Linux: VmRSS, and its peak VmHWM, which
// clear_refs resets).
#pragma once

#include <QByteArray>
#include <QFile>

inline void resetPeakMemory() {
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// A line of /proc/self/status in MB; -1 where the system does not tell.
inline double statusMemoryMB(const QByteArray& key) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').front().toDouble() / 1024.0;
    return -1;
}

// In MB since the last reset.
inline double peakMemoryMB() { return statusMemoryMB("VmHWM:"); }

// In MB now.
inline double residentMemoryMB() { return statusMemoryMB("VmRSS:"); }
