/*
 * Turns timestamps, message data and server event maps into the short texts of the chat screens.
 * Date texts compare calendar days in UTC+05:30 via ist() against currentTime() and a moment 24
 * hours earlier, then fall back to numeric dates, and words go through t(). Event fields are read
 * leniently by textOf and secondsOf: a missing or mistyped field gives empty text or 0 rather than
 * an error. systemLine picks its wording from the "event" field and hands call events to callLine.
 */
#include "utils/chat_format.h"

#include <QJsonArray>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "i18n/i18n.h"
#include "utils/ist.h"

namespace tovio {

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kDaySecs = 86400;

// Exactly 24 hours before now; with a fixed UTC+05:30 offset its calendar date is always the day
// before today.
QDateTime yesterday() {
    return currentTime().addSecs(-kDaySecs);
}

QString dayMonth(const QDate& d) {
    return two(d.day()) + u'/' + two(d.month());
}

// A JSON value as text: strings as they are, whole numbers without a fraction.
QString textOf(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::String:
            return v.toString();
        case QJsonValue::Double: {
            const double d = v.toDouble();
            // The 9e15 bound stays below 2^53, so such whole numbers are exact and fit qint64:
            // 42.0 gives "42", while 1.5 keeps its fraction through the 'g' form.
            if (std::trunc(d) == d && std::fabs(d) < 9.0e15) {
                return QString::number(static_cast<qint64>(d));
            }
            return QString::number(d, 'g', 17);
        }
        case QJsonValue::Bool:
            return v.toBool() ? u"true"_s : u"false"_s;
        // Null, undefined, arrays and objects all read as empty text.
        default:
            return {};
    }
}

// A whole number of seconds from a JSON number (fraction cut off). The server sends numbers;
// a numeric text is taken too, and anything else counts as 0.
qint64 secondsOf(const QJsonValue& v) {
    double d = 0;
    if (v.isDouble()) {
        d = v.toDouble();
    } else if (v.isString()) {
        bool ok = false;
        // Trimmed, so " 30 " reads as 30. A text that does not parse counts as 0.
        d = v.toString().trimmed().toDouble(&ok);
        if (!ok) {
            d = 0;
        }
    }
    // A non-finite value cannot be cast to an integer with defined behaviour, so it counts as 0.
    if (!std::isfinite(d)) {
        return 0;
    }
    // Keep the conversion defined for absurd values.
    constexpr double kLimit = 9.0e15;
    // Clamping comes before truncation, so 12.9 gives 12 and -3.7 gives -3.
    return static_cast<qint64>(std::trunc(std::clamp(d, -kLimit, kLimit)));
}

QString quoted(const QString& title) {
    return u" \""_s + title + u'"';
}

// Any state other than ended, missed or declined, including a missing one, reads as cancelled. For
// ended calls, secs 125 shows as "2:05".
QString callLine(const QJsonObject& e) {
    const bool video = textOf(e.value("kind"_L1)) == "video"_L1;
    const QString icon = video ? u"🎥"_s : u"📞"_s;
    const QString state = textOf(e.value("state"_L1));
    if (state == "ended"_L1) {
        return icon + u' ' + t(video ? u"Video call"_s : u"Voice call"_s) + u" · "_s +
               mmss(secondsOf(e.value("secs"_L1)));
    }
    if (state == "missed"_L1) {
        return u"📵 "_s + t(video ? u"Missed video call"_s : u"Missed voice call"_s);
    }
    if (state == "declined"_L1) {
        return icon + u' ' + t(u"Call declined"_s);
    }
    return icon + u' ' + t(u"Call cancelled"_s);
}

}  // namespace

QString clockOf(const QDateTime& time) {
    if (!time.isValid()) {
        return {};
    }
    const QTime clock = ist(time).time();
    return two(clock.hour()) + u':' + two(clock.minute());
}

// An invalid time on either side gives false, so "no time" never counts as today or yesterday.
bool sameDay(const QDateTime& a, const QDateTime& b) {
    if (!a.isValid() || !b.isValid()) {
        return false;
    }
    return ist(a).date() == ist(b).date();
}

// Today is checked before yesterday. year % 100 drops the century with no padding, so a year
// ending in 05 prints as 5.
QString listTime(const QDateTime& time) {
    if (!time.isValid()) {
        return {};
    }
    if (sameDay(time, currentTime())) {
        return clockOf(time);
    }
    if (sameDay(time, yesterday())) {
        return t(u"Yesterday"_s);
    }
    const QDate d = ist(time).date();
    return dayMonth(d) + u'/' + QString::number(d.year() % 100);
}

QString dayLabel(const QDateTime& time) {
    if (!time.isValid()) {
        return {};
    }
    if (sameDay(time, currentTime())) {
        return t(u"Today"_s);
    }
    if (sameDay(time, yesterday())) {
        return t(u"Yesterday"_s);
    }
    const QDate d = ist(time).date();
    return dayMonth(d) + u'/' + QString::number(d.year());
}

// Being online wins over any last-seen time.
QString presence(bool online, const QDateTime& lastSeen) {
    if (online) {
        return t(u"online"_s);
    }
    if (!lastSeen.isValid()) {
        return {};
    }
    if (sameDay(lastSeen, currentTime())) {
        return t(u"last seen today at"_s) + u' ' + clockOf(lastSeen);
    }
    if (sameDay(lastSeen, yesterday())) {
        return t(u"last seen yesterday at"_s) + u' ' + clockOf(lastSeen);
    }
    const QDate d = ist(lastSeen).date();
    return t(u"last seen"_s) + u' ' + dayMonth(d) + u'/' + QString::number(d.year());
}

// Deleted wins over the kind. Photos, videos and documents show their caption when there is one,
// voice messages always show the word, and other kinds return the text as is, even if it is empty.
QString previewText(MessageKind kind, const QString& text, bool deleted) {
    if (deleted) {
        return u"🚫 "_s + t(u"This message was deleted"_s);
    }
    const auto captionOr = [&](const QString& word) { return text.isEmpty() ? t(word) : text; };
    if (kind == MessageKind::image) {
        return u"📷 "_s + captionOr(u"Photo"_s);
    }
    if (kind == MessageKind::video) {
        return u"🎥 "_s + captionOr(u"Video"_s);
    }
    if (kind == MessageKind::audio) {
        return u"🎤 "_s + t(u"Voice message"_s);
    }
    if (kind == MessageKind::document) {
        return u"📄 "_s + captionOr(u"Document"_s);
    }
    return text;
}

// nameOf runs for the actor on every call, even for unknown events. The targets lambda, and so
// nameOf on the "who" list, runs only for added and removed.
QString systemLine(const QJsonObject& event, const std::function<QString(const QString&)>& nameOf) {
    const QString actor = nameOf(textOf(event.value("by"_L1)));
    const QString title = textOf(event.value("title"_L1));
    const auto targets = [&] {
        QStringList names;
        for (const QJsonValue& who : event.value("who"_L1).toArray()) {
            names.append(nameOf(textOf(who)));
        }
        return names.join(u", "_s);
    };

    const QString what = textOf(event.value("event"_L1));
    if (what == "created"_L1) {
        return actor + u' ' + t(u"created the group"_s) + quoted(title);
    }
    if (what == "added"_L1) {
        return actor + u' ' + t(u"added"_s) + u' ' + targets();
    }
    if (what == "removed"_L1) {
        return actor + u' ' + t(u"removed"_s) + u' ' + targets();
    }
    if (what == "left"_L1) {
        return actor + u' ' + t(u"left"_s);
    }
    if (what == "renamed"_L1) {
        return actor + u' ' + t(u"changed the group name to"_s) + quoted(title);
    }
    if (what == "photo"_L1) {
        return actor + u' ' + t(u"changed the group photo"_s);
    }
    if (what == "secret_created"_L1) {
        return u"🔒 "_s + actor + u' ' + t(u"started a secret chat"_s);
    }
    if (what == "secret_accepted"_L1) {
        return u"🔒 "_s + actor + u' ' + t(u"joined. Messages are now end-to-end encrypted."_s);
    }
    if (what == "call"_L1) {
        return callLine(event);
    }
    // A timer of 0 means switched off. Otherwise the label comes from timerLabel: 3600 gives "1
    // hour" and 45 gives "45s".
    if (what == "timer"_L1) {
        const qint64 seconds = secondsOf(event.value("seconds"_L1));
        if (seconds == 0) {
            return u"⏱ "_s + actor + u' ' + t(u"turned off disappearing messages"_s);
        }
        return u"⏱ "_s + actor + u' ' + t(u"set messages to disappear after"_s) + u' ' +
               timerLabel(seconds);
    }
    return {};
}

// Only the preset durations are translated; any other value shows as raw seconds.
QString timerLabel(qint64 seconds) {
    switch (seconds) {
        case 0:
            return t(u"Off"_s);
        case 30:
            return t(u"30 seconds"_s);
        case 300:
            return t(u"5 minutes"_s);
        case 3600:
            return t(u"1 hour"_s);
        case 86400:
            return t(u"1 day"_s);
        case 604800:
            return t(u"1 week"_s);
        default:
            return QString::number(seconds) + u's';
    }
}

// 1048576 bytes and above show in MB with one decimal (1572864 gives "1.5 MB"). Below 1024 they
// show in bytes. Between those, KB is rounded: 1536 gives "2 KB", and 1048575 rounds to "1024 KB".
QString sizeLabel(qint64 bytes) {
    if (bytes > 1048575) {
        return QString::number(static_cast<double>(bytes) / 1024 / 1024, 'f', 1) + u" MB"_s;
    }
    if (bytes < 1024) {
        return QString::number(bytes) + u" B"_s;
    }
    return QString::number(std::llround(static_cast<double>(bytes) / 1024)) + u" KB"_s;
}

// Minutes do not wrap into hours: 3725 gives "62:05".
QString mmss(qint64 seconds) {
    const qint64 s = std::max<qint64>(seconds, 0);
    return QString::number(s / 60) + u':' + two(s % 60);
}

// dot > 0 skips a leading dot and the upper bound skips a trailing one, so "Clip.MP4" gives "mp4"
// while ".bashrc" falls back to the kind's default.
QString extOf(const QString& name, const QString& kind) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0 && dot < name.size() - 1) {
        return name.mid(dot + 1).toLower();
    }
    if (kind == "audio"_L1) {
        return u"m4a"_s;
    }
    if (kind == "video"_L1) {
        return u"mp4"_s;
    }
    if (kind == "image"_L1) {
        return u"jpg"_s;
    }
    return u"bin"_s;
}

}  // namespace tovio
