#pragma once

#include <QDateTime>
#include <QString>

namespace tovio {

// The app shows every wall-clock time in India Standard Time, UTC+05:30, without daylight
// saving, whatever the machine's own zone is.
inline constexpr int kIstOffsetSecs = 19800;

// The instant with its calendar fields (date(), time()) on the UTC+05:30 wall clock.
// An invalid time stays invalid.
QDateTime ist(const QDateTime& time);

// The number in decimal, padded on the left with "0" to at least two characters.
QString two(qint64 n);

// "Now" for everything that compares against today. The system clock unless pinned.
QDateTime currentTime();
// Pins `currentTime()` to `now`; an invalid time returns to the system clock.
void pinCurrentTime(const QDateTime& now);

}  // namespace tovio
