#pragma once
// What the benchmarks share: the process's resident memory, the median of a set of timings, their size
// argument and their closing verdict.

#include <QByteArray>
#include <QFile>
#include <QList>

#include <algorithm>
#include <cstdio>

// A "VmRSS:"-style figure of /proc/self/status, in KiB; -1 when unreadable.
inline qint64 statusKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name(field);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

inline qint64 residentKiB()
{
    return statusKiB("VmRSS:");
}

// The most the process has held resident so far.
inline qint64 peakResidentKiB()
{
    return statusKiB("VmHWM:");
}

// Makes the kernel's peak resident size (VmHWM) start again from the present size, so that a later
// peakResidentKiB() tells the peak of what ran in between.
inline void resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

inline double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// The benchmark's size: its first argument, else the default.
inline int sizeArgument(int argc, char **argv, int fallback)
{
    return argc > 1 ? QByteArray(argv[1]).toInt() : fallback;
}

// Prints the verdict line every benchmark ends with and passes it on.
inline bool reportTargets(bool met)
{
    std::printf("  %s\n", met ? "targets met" : "TARGET MISSED");
    return met;
}
