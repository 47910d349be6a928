#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

#include "utils/kinds.h"

namespace tovio {

// The short texts the screens show for times, presence, previews, system events, sizes and
// durations. Wall-clock texts are in UTC+05:30 (see ist.h); words go through `t`.
// An invalid QDateTime stands for "no time".

// "HH:MM" on the 24-hour clock; empty for no time.
QString clockOf(const QDateTime& time);
// True when both fall on the same UTC+05:30 calendar day.
bool sameDay(const QDateTime& a, const QDateTime& b);
// Chat-list time: the clock today, "Yesterday", else DD/MM/YY (year without a leading zero).
QString listTime(const QDateTime& time);
// Day separator: "Today", "Yesterday", else DD/MM/YYYY.
QString dayLabel(const QDateTime& time);
// "online", or when the user was last seen; empty when that is unknown.
QString presence(bool online, const QDateTime& lastSeen);

inline QString clockOf(const std::optional<QDateTime>& time) {
    return clockOf(time.value_or(QDateTime()));
}
inline QString listTime(const std::optional<QDateTime>& time) {
    return listTime(time.value_or(QDateTime()));
}
inline QString dayLabel(const std::optional<QDateTime>& time) {
    return dayLabel(time.value_or(QDateTime()));
}
inline QString presence(bool online, const std::optional<QDateTime>& lastSeen) {
    return presence(online, lastSeen.value_or(QDateTime()));
}

// One-line summary of a message of `kind` (a photo, video, voice message or document is named;
// other kinds show their text).
QString previewText(MessageKind kind, const QString& text, bool deleted = false);

// The line of a system message. `event` is the message's event map ("event", "by", "who",
// "title", "kind", "state", "secs", "seconds"); `nameOf` turns a user name into a shown name.
// Unknown events give the empty text.
QString systemLine(const QJsonObject& event, const std::function<QString(const QString&)>& nameOf);

// Label of a disappearing-message timer.
QString timerLabel(qint64 seconds);
// "1023 B", "2 KB", "1.5 MB".
QString sizeLabel(qint64 bytes);
// Minutes and two-digit seconds: 61 gives "1:01". Negative durations show as "0:00".
QString mmss(qint64 seconds);
// Lower-case extension of a file name, or the usual one for `kind` when it has none.
QString extOf(const QString& name, const QString& kind);

}  // namespace tovio
