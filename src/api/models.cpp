/*
 * Turns the server's JSON answers into the model records (chats, messages, people, calls, status
 * updates, sync batches) and maps enum kinds to and from their wire names. Scalar readers are
 * lenient: a missing or mistyped value becomes zero, empty, false or none. A nested object or list
 * of the wrong shape throws ParseError instead. Timestamps go through jsonTime, which first splits
 * off a trailing zone, then tries a fixed-layout fast parser and falls back to Qt's ISO parser.
 * Each fromJson builds a fresh record from one object, the copy helpers return altered copies, and
 * tickFor derives a receipt tick from a chat's receipt cursors.
 */
#include "api/models.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QTimeZone>
#include <utility>

namespace tovio {

namespace {

using L1 = QLatin1String;

// A missing key reads as undefined and a JSON null as null; every optional field below treats the
// two alike.
bool isAbsent(const QJsonValue& value) {
    return value.isUndefined() || value.isNull();
}

// A flag is set only by the boolean true.
bool flag(const QJsonValue& value) {
    // A string "true" or the number 1 leaves the flag unset.
    return value.isBool() && value.toBool();
}
// Set unless the boolean false.
bool flagUnlessFalse(const QJsonValue& value) {
    // Missing, null, strings and numbers all count as set. This gives the MeInfo privacy settings
    // and CallInfo::here a default of true.
    return !(value.isBool() && !value.toBool());
}

// The fallback key is read whenever the first key's text is empty, so an explicitly empty value
// also falls back.
QString textOr(const QJsonObject& json, L1 key, L1 fallbackKey) {
    QString text = jsonText(json.value(key));
    return text.isEmpty() ? jsonText(json.value(fallbackKey)) : text;
}

// An optional nested object: none when missing or null, ParseError when not an object.
std::optional<QJsonObject> nestedObject(const QJsonObject& json, L1 key) {
    const QJsonValue value = json.value(key);
    if (isAbsent(value)) {
        return std::nullopt;
    }
    if (!value.isObject()) {
        // The message quotes the key, for example "last" is not an object.
        throw ParseError(std::string("\"") + key.data() + "\" is not an object");
    }
    return value.toObject();
}

// A list of texts; null and missing give the empty list.
QStringList textList(const QJsonValue& value, L1 key) {
    if (isAbsent(value)) {
        return {};
    }
    if (!value.isArray()) {
        throw ParseError(std::string("\"") + key.data() + "\" is not a list");
    }
    // Elements are converted with jsonText whatever their JSON type; only the container's type is
    // checked.
    const QJsonArray array = value.toArray();
    QStringList out;
    out.reserve(array.size());
    for (const QJsonValue& element : array) {
        out.append(jsonText(element));
    }
    return out;
}

// Shared list reader for record types with a static fromJson. Absent gives the empty list, and one
// non-object element aborts the whole list with ParseError rather than being skipped.
template <typename Record>
QList<Record> records(const QJsonValue& value) {
    if (isAbsent(value)) {
        return {};
    }
    if (!value.isArray()) {
        throw ParseError("expected a list of objects");
    }
    const QJsonArray array = value.toArray();
    QList<Record> out;
    out.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject()) {
            throw ParseError("expected an object in the list");
        }
        out.emplaceBack(Record::fromJson(element.toObject()));
    }
    return out;
}

// Reads `count` decimal digits at `pos`; -1 when they are not all digits.
int digits(const QString& text, qsizetype pos, int count) {
    // A run that would pass the end returns -1 before any indexing, so callers can probe positions
    // without first checking the length.
    if (pos + count > text.size()) {
        return -1;
    }
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[pos + i].unicode();
        // Only ASCII 0-9 are accepted; other Unicode digits give -1.
        if (c < u'0' || c > u'9') {
            return -1;
        }
        // For "07" the value goes 0, then 0*10+7 = 7.
        value = value * 10 + (c - u'0');
    }
    return value;
}

// seconds is signed, negative west of UTC; at marks where the date-time part ends.
struct Offset {
    int seconds = 0;
    qsizetype at = 0;  // where the offset starts
};

// "[+-]hh[:]mm" at the very end of the text.
std::optional<Offset> trailingOffset(const QString& text) {
    const qsizetype n = text.size();
    // The colon form is tried first: "+05:30" takes six characters and "+0530" five.
    for (const qsizetype len : {6, 5}) {
        if (n < len) {
            continue;
        }
        const qsizetype at = n - len;
        const QChar sign = text[at];
        if (sign != QLatin1Char('+') && sign != QLatin1Char('-')) {
            continue;
        }
        const int hours = digits(text, at + 1, 2);
        // A bare date is not taken for an offset: in "2024-01-15" the last six characters "-01-15"
        // have '-' where the colon must be.
        if (len == 6 && text[at + 3] != QLatin1Char(':')) {
            continue;
        }
        const int minutes = digits(text, at + (len == 6 ? 4 : 3), 2);
        if (hours < 0 || minutes < 0) {
            continue;
        }
        // "-05:30" gives (5*60+30)*60 = 19800 seconds, negated to -19800, with at = n-6.
        const int seconds = (hours * 60 + minutes) * 60;
        return Offset{sign == QLatin1Char('-') ? -seconds : seconds, at};
    }
    return std::nullopt;
}

// The common server form "YYYY-MM-DD[T ]hh:mm[:ss[.fff]]" followed by an optional zone that
// `zoneAt` marks; none when the text is of any other form.
std::optional<QDateTime> quickTime(const QString& text, qsizetype zoneAt, Qt::TimeSpec zoneKind,
                                   int offset) {
    // Fixed positions: year 0-3, dashes at 4 and 7, month 5-6, day 8-9. Callers must pass at least
    // ten characters, since text[4] and text[7] are indexed directly.
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    if (year < 0 || month < 0 || day < 0 || text[4] != QLatin1Char('-') ||
        text[7] != QLatin1Char('-')) {
        return std::nullopt;
    }
    // QDate checks the ranges, so "2024-02-30" returns none and jsonTime falls back to Qt's
    // parser.
    const QDate date(year, month, day);
    if (!date.isValid()) {
        return std::nullopt;
    }
    int hour = 0, minute = 0, second = 0, ms = 0;
    qsizetype pos = 10;
    // When zoneAt is 10 the text is a date alone, and the time stays at midnight.
    if (pos < zoneAt) {
        if (text[pos] != QLatin1Char('T') && text[pos] != QLatin1Char(' ')) {
            return std::nullopt;
        }
        // The hour is read at 11-12, the colon at 13 and the minute at 14-15; pos then moves to
        // 16.
        hour = digits(text, pos + 1, 2);
        minute = digits(text, pos + 4, 2);
        if (hour < 0 || minute < 0 || text[pos + 3] != QLatin1Char(':')) {
            return std::nullopt;
        }
        pos += 6;
        if (pos < zoneAt && text[pos] == QLatin1Char(':')) {
            second = digits(text, pos + 1, 2);
            if (second < 0) {
                return std::nullopt;
            }
            pos += 3;
            if (pos < zoneAt && (text[pos] == QLatin1Char('.') || text[pos] == QLatin1Char(','))) {
                ++pos;
                // Each digit weighs a tenth of the one before, starting at 100 ms: ".25" gives
                // 2*100 + 5*10 = 250. Digits past the third have scale 0, so they are consumed but
                // add nothing.
                int scale = 100, taken = 0;
                for (; pos < zoneAt && text[pos].isDigit(); ++pos, ++taken) {
                    ms += (text[pos].unicode() - u'0') * scale;
                    scale /= 10;
                }
                // A '.' or ',' with no digits after it rejects the fast form.
                if (taken == 0) {
                    return std::nullopt;
                }
            }
        }
    }
    // Any characters left between the last parsed field and the zone make the fast form fail.
    if (pos != zoneAt) {
        return std::nullopt;
    }
    // QTime rejects out-of-range fields such as hour 24 or minute 60.
    const QTime time(hour, minute, second, ms);
    if (!time.isValid()) {
        return std::nullopt;
    }
    // Only the offset form carries the parsed seconds; the other kinds are UTC or local time.
    QDateTime out = zoneKind == Qt::OffsetFromUTC ? QDateTime(date, time, Qt::OffsetFromUTC, offset)
                                                  : QDateTime(date, time, zoneKind);
    if (!out.isValid()) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

// Numeric strings such as "42" are parsed as well as numbers. Bools, null, arrays, objects and
// unparsable strings all give 0.
qint64 jsonInt(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Double:
            return value.toInteger(0);  // 0 for a number with a fraction
        case QJsonValue::String: {
            bool ok = false;
            const qint64 number = value.toString().toLongLong(&ok);
            return ok ? number : 0;
        }
        default:
            return 0;
    }
}

// The zone is found before parsing so both parsers agree on it. A trailing Z means UTC, a trailing
// offset means OffsetFromUTC, a 'T' with no zone means UTC, and anything else (such as a bare
// date) means local time.
std::optional<QDateTime> jsonTime(const QJsonValue& value) {
    if (isAbsent(value)) {
        return std::nullopt;
    }
    QString text = jsonText(value);
    qsizetype zoneAt = text.size();
    Qt::TimeSpec zoneKind = Qt::LocalTime;
    int offset = 0;
    bool zoned = false;
    if (text.endsWith(QLatin1Char('Z'))) {
        zoneAt -= 1;
        zoneKind = Qt::UTC;
        zoned = true;
    } else if (const auto zone = trailingOffset(text)) {
        zoneAt = zone->at;
        zoneKind = Qt::OffsetFromUTC;
        offset = zone->seconds;
        zoned = true;
    } else if (text.contains(QLatin1Char('T'))) {
        zoneKind = Qt::UTC;  // a date-time without zone is UTC
    }
    // The fast parser needs the full date prefix; shorter texts go straight to Qt.
    if (text.size() >= 10) {
        if (auto quick = quickTime(text, zoneAt, zoneKind, offset)) {
            return quick;
        }
    }
    // A zone-less date-time gets "Z" appended, so Qt's parser also reads it as UTC rather than
    // local time and matches the fast path.
    if (!zoned && zoneKind == Qt::UTC) {
        text += QLatin1Char('Z');
    }
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return parsed;
}

// Like records, but the objects are returned unconverted, with the same absent and ParseError
// rules.
QList<QJsonObject> jsonObjects(const QJsonValue& value) {
    if (isAbsent(value)) {
        return {};
    }
    if (!value.isArray()) {
        throw ParseError("expected a list of objects");
    }
    const QJsonArray array = value.toArray();
    QList<QJsonObject> out;
    out.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject()) {
            throw ParseError("expected an object in the list");
        }
        out.append(element.toObject());
    }
    return out;
}

namespace {

// Each table pairs an enum value with its wire name. valueOf and textOf walk the same rows in both
// directions, so one row covers parsing and printing.
constexpr std::pair<ChatKind, const char*> kChatKinds[] = {
    {ChatKind::direct, "direct"}, {ChatKind::group, "group"}, {ChatKind::secret, "secret"}};
constexpr std::pair<MessageKind, const char*> kMessageKinds[] = {
    {MessageKind::text, "text"},         {MessageKind::image, "image"},
    {MessageKind::video, "video"},       {MessageKind::audio, "audio"},
    {MessageKind::document, "document"}, {MessageKind::system, "system"},
    {MessageKind::other, "other"}};
constexpr std::pair<CallState, const char*> kCallStates[] = {
    {CallState::ringing, "ringing"}, {CallState::accepted, "accepted"},
    {CallState::ended, "ended"},     {CallState::declined, "declined"},
    {CallState::missed, "missed"},   {CallState::other, "other"}};

// The match is exact and case-sensitive; unknown text gives the caller's fallback.
template <typename E, size_t N>
E valueOf(const std::pair<E, const char*> (&table)[N], const QString& text, E otherwise) {
    for (const auto& [value, name] : table) {
        if (text == QLatin1String(name)) {
            return value;
        }
    }
    return otherwise;
}

// A value without a row gives an empty string.
template <typename E, size_t N>
QString textOf(const std::pair<E, const char*> (&table)[N], E value) {
    for (const auto& [v, name] : table) {
        if (v == value) {
            return QString::fromLatin1(name);
        }
    }
    return QString();
}

}  // namespace

// Empty or unknown kinds fall back to direct.
ChatKind chatKindOf(const QString& text) {
    return valueOf(kChatKinds, text, ChatKind::direct);
}

// An empty kind means a plain text message, while an unknown non-empty kind becomes other.
MessageKind messageKindOf(const QString& text) {
    return text.isEmpty() ? MessageKind::text : valueOf(kMessageKinds, text, MessageKind::other);
}

CallState callStateOf(const QString& text) {
    return valueOf(kCallStates, text, CallState::other);
}

QString kindText(ChatKind kind) {
    return textOf(kChatKinds, kind);
}

QString kindText(MessageKind kind) {
    return textOf(kMessageKinds, kind);
}

QString stateText(CallState state) {
    return textOf(kCallStates, state);
}

Preview Preview::fromJson(const QJsonObject& json) {
    Preview p;
    p.id = jsonInt(json.value(L1("id")));
    p.sender = jsonText(json.value(L1("sender")));
    p.kind = messageKindOf(jsonText(json.value(L1("kind"))));
    p.text = jsonText(json.value(L1("text")));
    p.deleted = flag(json.value(L1("deleted")));
    p.createdAt = jsonTime(json.value(L1("created_at")));
    return p;
}

// Returns a copy with only the text replaced; the original stays unchanged.
Preview Preview::withText(const QString& newText) const {
    Preview copy = *this;
    copy.text = newText;
    return copy;
}

Reaction Reaction::fromJson(const QJsonObject& json) {
    Reaction r;
    r.emoji = jsonText(json.value(L1("emoji")));
    r.count = jsonInt(json.value(L1("count")));
    r.mine = flag(json.value(L1("mine")));
    // A non-list "by" throws ParseError, which aborts the enclosing message's parse.
    r.by = textList(json.value(L1("by")), L1("by"));
    return r;
}

SecretInfo SecretInfo::fromJson(const QJsonObject& json) {
    SecretInfo s;
    s.state = jsonText(json.value(L1("state")));
    s.myDevice = jsonText(json.value(L1("my_device")));
    s.myKey = jsonText(json.value(L1("my_key")));
    s.peerKey = jsonText(json.value(L1("peer_key")));
    s.ttl = jsonInt(json.value(L1("ttl")));
    return s;
}

Chat Chat::fromJson(const QJsonObject& json) {
    Chat c;
    c.id = jsonInt(json.value(L1("id")));
    c.kind = chatKindOf(jsonText(json.value(L1("kind"))));
    // An empty title falls back to "other": title "" with other "user1" gives the title "user1".
    c.title = textOr(json, L1("title"), L1("other"));
    c.avatar = jsonText(json.value(L1("avatar")));
    c.about = jsonText(json.value(L1("about")));
    c.myRole = jsonText(json.value(L1("my_role")));
    // other is assigned only when the key is present and not null; otherwise it keeps its default.
    if (const QJsonValue other = json.value(L1("other")); !isAbsent(other)) {
        c.other = jsonText(other);
    }
    c.unread = jsonInt(json.value(L1("unread")));
    c.membersCount = jsonInt(json.value(L1("members_count")));
    c.muted = flag(json.value(L1("muted")));
    c.pinned = flag(json.value(L1("pinned")));
    c.archived = flag(json.value(L1("archived")));
    c.online = flag(json.value(L1("online")));
    c.blocked = flag(json.value(L1("blocked")));
    c.blockedMe = flag(json.value(L1("blocked_me")));
    c.adminsOnly = flag(json.value(L1("admins_only")));
    // A "last" that is present but not an object throws; when it is missing or null, last keeps
    // its default.
    if (const auto last = nestedObject(json, L1("last"))) {
        c.last = Preview::fromJson(*last);
    }
    c.lastAt = jsonTime(json.value(L1("last_at")));
    c.lastSeen = jsonTime(json.value(L1("last_seen")));
    // These cursors are message ids that tickFor compares against; without "receipts" they keep
    // their defaults.
    if (const auto receipts = nestedObject(json, L1("receipts"))) {
        c.deliveredUpTo = jsonInt(receipts->value(L1("delivered")));
        c.readUpTo = jsonInt(receipts->value(L1("read")));
    }
    c.typing = textList(json.value(L1("typing")), L1("typing"));
    if (const auto secret = nestedObject(json, L1("secret"))) {
        c.secret = SecretInfo::fromJson(*secret);
    }
    return c;
}

// Only the supplied arguments replace fields, and nullopt keeps the old value, so this cannot
// clear last.
Chat Chat::copyWith(std::optional<Preview> newLast, std::optional<qint64> newUnread) const {
    Chat copy = *this;
    if (newLast) {
        copy.last = std::move(newLast);
    }
    if (newUnread) {
        copy.unread = *newUnread;
    }
    return copy;
}

Message Message::fromJson(const QJsonObject& json) {
    Message m;
    m.id = jsonInt(json.value(L1("id")));
    // The chat id comes from the key "cid", unlike CallInfo's "chat_id".
    m.chatId = jsonInt(json.value(L1("cid")));
    m.sender = jsonText(json.value(L1("sender")));
    m.kind = messageKindOf(jsonText(json.value(L1("kind"))));
    m.text = jsonText(json.value(L1("text")));
    m.mediaUrl = jsonText(json.value(L1("media_url")));
    m.mediaName = jsonText(json.value(L1("media_name")));
    m.mediaSize = jsonInt(json.value(L1("media_size")));
    m.duration = jsonInt(json.value(L1("duration")));
    if (const auto reply = nestedObject(json, L1("reply_to"))) {
        m.replyTo = Preview::fromJson(*reply);
    }
    m.forwarded = flag(json.value(L1("forwarded")));
    m.deleted = flag(json.value(L1("deleted")));
    m.edited = flag(json.value(L1("edited")));
    m.starred = flag(json.value(L1("starred")));
    m.createdAt = jsonTime(json.value(L1("created_at")));
    // One malformed reaction makes the whole message fail with ParseError.
    m.reactions = records<Reaction>(json.value(L1("reactions")));
    m.rev = jsonInt(json.value(L1("rev")));
    m.expiresAt = jsonTime(json.value(L1("expires_at")));
    return m;
}

// The text is parsed as JSON. Plain text, an array or invalid JSON gives an empty object.
QJsonObject Message::systemEvent() const {
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    return document.isObject() ? document.object() : QJsonObject();
}

// As with Chat::copyWith, each nullopt argument keeps the current value; locked is set only here,
// never by fromJson.
Message Message::copyWith(std::optional<QString> newText, std::optional<QString> newMediaName,
                          std::optional<Preview> newReplyTo, std::optional<bool> newStarred,
                          std::optional<bool> newLocked) const {
    Message copy = *this;
    if (newText) {
        copy.text = std::move(*newText);
    }
    if (newMediaName) {
        copy.mediaName = std::move(*newMediaName);
    }
    if (newReplyTo) {
        copy.replyTo = std::move(newReplyTo);
    }
    if (newStarred) {
        copy.starred = *newStarred;
    }
    if (newLocked) {
        copy.locked = *newLocked;
    }
    return copy;
}

Person Person::fromJson(const QJsonObject& json) {
    Person p;
    p.username = jsonText(json.value(L1("username")));
    // An empty or missing name shows the username instead.
    p.name = textOr(json, L1("name"), L1("username"));
    p.about = jsonText(json.value(L1("about")));
    p.avatar = jsonText(json.value(L1("avatar")));
    p.online = flag(json.value(L1("online")));
    p.chatted = flag(json.value(L1("chatted")));
    p.lastSeen = jsonTime(json.value(L1("last_seen")));
    p.role = jsonText(json.value(L1("role")));
    return p;
}

MeInfo MeInfo::fromJson(const QJsonObject& json) {
    MeInfo me;
    // A missing or null profile parses as an empty object. That gives an empty Person, with both
    // privacy flags true through flagUnlessFalse.
    const QJsonObject profile = nestedObject(json, L1("profile")).value_or(QJsonObject());
    me.profile = Person::fromJson(profile);
    me.showLastSeen = flagUnlessFalse(profile.value(L1("show_last_seen")));
    me.readReceipts = flagUnlessFalse(profile.value(L1("read_receipts")));
    me.termsAccepted = flag(json.value(L1("terms_accepted")));
    me.termsVersion = jsonText(json.value(L1("terms_version")));
    return me;
}

CallInfo CallInfo::fromJson(const QJsonObject& json) {
    CallInfo c;
    c.id = jsonInt(json.value(L1("id")));
    c.chatId = jsonInt(json.value(L1("chat_id")));
    c.kind = jsonText(json.value(L1("kind")));
    c.state = callStateOf(jsonText(json.value(L1("state"))));
    // The peer name falls back to "peer" when "peer_name" is empty.
    c.peerName = textOr(json, L1("peer_name"), L1("peer"));
    c.peerAvatar = jsonText(json.value(L1("peer_avatar")));
    c.outgoing = flag(json.value(L1("outgoing")));
    c.here = flagUnlessFalse(json.value(L1("here")));
    return c;
}

Bridge Bridge::fromJson(const QJsonObject& json) {
    Bridge b;
    b.name = jsonText(json.value(L1("name")));
    b.label = jsonText(json.value(L1("label")));
    b.address = jsonText(json.value(L1("address")));
    b.enabled = flag(json.value(L1("enabled")));
    return b;
}

StatusItem StatusItem::fromJson(const QJsonObject& json) {
    StatusItem s;
    s.id = jsonInt(json.value(L1("id")));
    s.kind = jsonText(json.value(L1("kind")));
    s.text = jsonText(json.value(L1("text")));
    s.bg = jsonText(json.value(L1("bg")));
    // A missing or empty background is replaced by a fixed colour, so bg is never empty after
    // parsing.
    if (s.bg.isEmpty()) {
        s.bg = QStringLiteral("#7A3CFF");
    }
    s.mediaUrl = jsonText(json.value(L1("media_url")));
    s.createdAt = jsonTime(json.value(L1("created_at")));
    s.seen = flag(json.value(L1("seen")));
    // views is assigned only when the key is present and not null; otherwise it keeps its default.
    if (const QJsonValue views = json.value(L1("views")); !isAbsent(views)) {
        s.views = jsonInt(views);
    }
    return s;
}

StatusGroup StatusGroup::fromJson(const QJsonObject& json) {
    StatusGroup g;
    // The person fields and the items are read from the same object.
    g.person = Person::fromJson(json);
    g.items = records<StatusItem>(json.value(L1("items")));
    g.allSeen = flag(json.value(L1("all_seen")));
    return g;
}

SyncResult SyncResult::fromJson(const QJsonObject& json) {
    SyncResult r;
    r.cursor = jsonInt(json.value(L1("cursor")));
    r.messages = records<Message>(json.value(L1("messages")));
    r.chats = records<Chat>(json.value(L1("chats")));
    const QJsonValue left = json.value(L1("left"));
    if (!isAbsent(left)) {
        if (!left.isArray()) {
            throw ParseError("\"left\" is not a list");
        }
        // Ids pass through jsonInt, so an unparsable entry becomes 0 instead of failing the batch.
        for (const QJsonValue& id : left.toArray()) {
            r.left.append(jsonInt(id));
        }
    }
    const QJsonValue typing = json.value(L1("typing"));
    if (!isAbsent(typing)) {
        if (!typing.isObject()) {
            throw ParseError("\"typing\" is not an object");
        }
        const QJsonObject byChat = typing.toObject();
        for (auto it = byChat.begin(); it != byChat.end(); ++it) {
            // Keys are chat ids as text. QJsonValue(key) is a string, so jsonInt parses "17" to
            // 17, and a non-numeric key maps to 0.
            r.typing.insert(jsonInt(QJsonValue(it.key())), textList(it.value(), L1("typing")));
        }
    }
    r.calls = records<CallInfo>(json.value(L1("calls")));
    return r;
}

// Other people's messages always show sent. For one's own messages, pending wins; without a chat
// the result is sent. Otherwise the cursors decide: with readUpTo 40 and deliveredUpTo 45, message
// 38 is read, 42 is delivered and 50 is sent.
Tick tickFor(const Message& message, bool mine, const Chat* chat) {
    if (!mine) {
        return Tick::sent;
    }
    if (message.pending) {
        return Tick::pending;
    }
    if (chat == nullptr) {
        return Tick::sent;
    }
    if (chat->readUpTo >= message.id) {
        return Tick::read;
    }
    if (chat->deliveredUpTo >= message.id) {
        return Tick::delivered;
    }
    return Tick::sent;
}

}  // namespace tovio
