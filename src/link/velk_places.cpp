/*
 * Reads the placements the platform serves for this app, lays them out by position and keeps them
 * in one object per process. A fetched answer is parsed with simdjson into VelkPlace records, and
 * the items' JSON text is stored so that start can rebuild them from the store on the next run
 * before a fresh fetch replaces them. Closing a placement stores today's Indian date under its id,
 * and start restores only closings dated today, so each lasts until the Indian day ends. Countdown
 * text and the opening of placement addresses are helpers for the views.
 */
#include "link/velk_places.h"

#include <simdjson.h>

#include <QDesktopServices>
#include <QSettings>
#include <QTimeZone>
#include <QUrl>

#include "i18n/i18n.h"
#include "link/velk_http.h"
#include "link/velk_json.h"
#include "link/velk_link.h"
#include "platform/prefs.h"

namespace tovio {

namespace {

// Milliseconds a placements fetch may take before refresh gives up and keeps the current items.
constexpr int kRefreshTimeoutMs = 8000;
// 5 h 30 min in seconds, the Indian Standard Time offset that today adds to UTC.
constexpr int kIstOffsetSeconds = 19800;
// Store keys: items under this prefix plus the language code, closings under the closed prefix
// plus the placement id, with the date of closing as the value.
const QString kItemsPrefix = QStringLiteral("velk.places.");
const QString kClosedPrefix = QStringLiteral("velk.places.closed.");

}  // namespace

namespace {

// "#" and six hexadecimal digits exactly.
std::optional<QColor> colourOf(std::string_view value) {
    // Checked on bytes, so any non-ASCII text fails here because its UTF-8 form is longer than
    // seven bytes.
    if (value.size() != 7 || value.front() != '#') {
        return std::nullopt;
    }
    QRgb rgb = 0;
    for (const char c : value.substr(1)) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        // Case is mixed freely: "#1A2b3C" builds 0x1A2B3C four bits per digit, and the alpha byte
        // is then forced to 0xff so the colour is opaque.
        rgb = rgb << 4 | QRgb(digit);
    }
    return QColor::fromRgb(rgb | 0xff000000u);
}

}  // namespace

std::optional<QColor> velkPlaceColour(const QString& value) {
    // Seven UTF-16 units are required first; colourOf then rechecks the UTF-8 bytes.
    if (value.size() != 7) {
        return std::nullopt;
    }
    return colourOf(value.toUtf8().toStdString());
}

namespace {

// One parser for placements; its buffers stay for the next read.
simdjson::dom::parser& parser() {
    // One per thread, reused by velkReadPlacesAnswer and list; a parser holds the document it last
    // read, so elements from one read must not be used after the next.
    static thread_local simdjson::dom::parser p;
    return p;
}

bool asciiSpace(char c) {
    // Space plus tab, line feed, vertical tab, form feed and carriage return (0x09 to 0x0D).
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A plain string with ASCII white space trimmed; false when an edge is not ASCII (the general
// trim then decides) or the member is not a string.
bool asciiTrimmed(simdjson::dom::element e, std::string_view* out) {
    std::string_view s;
    if (e.get_string().get(s) != simdjson::SUCCESS) {
        return false;
    }
    while (!s.empty() && asciiSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && asciiSpace(s.back())) {
        s.remove_suffix(1);
    }
    // A byte of 0x80 or more at an edge belongs to a multi-byte character that may be Unicode
    // white space, so the QString trim has to decide instead.
    if (!s.empty() && (static_cast<unsigned char>(s.front()) >= 0x80 ||
                       static_cast<unsigned char>(s.back()) >= 0x80)) {
        return false;
    }
    *out = s;
    return true;
}

// A member as text, trimmed at both ends.
QString trimmedText(simdjson::dom::element e) {
    std::string_view s;
    // Members that are not strings also reach velkJsonText, which gives their text form before
    // trimming.
    return asciiTrimmed(e, &s) ? velkUtf8(s) : velkJsonText(e).trimmed();
}

// A member as trimmed UTF-8, for the members read into kinds; `spill` holds it when it had to
// be made.
std::string_view trimmedToken(simdjson::dom::element e, QByteArray* spill) {
    std::string_view s;
    if (asciiTrimmed(e, &s)) {
        return s;
    }
    *spill = velkJsonText(e).trimmed().toUtf8();
    return {spill->constData(), static_cast<size_t>(spill->size())};
}

VelkPlacePos posOf(std::string_view pos) {
    if (pos == "top") {
        return VelkPlacePos::top;
    }
    if (pos == "bottom") {
        return VelkPlacePos::bottom;
    }
    if (pos == "popup") {
        return VelkPlacePos::popup;
    }
    // Matching is exact and case-sensitive after trimming: "Top" gives other, and such a placement
    // is never laid out.
    return VelkPlacePos::other;
}

VelkPlaceType typeOf(std::string_view type) {
    static constexpr std::pair<std::string_view, VelkPlaceType> kinds[] = {
        {"image", VelkPlaceType::image},         {"video", VelkPlaceType::video},
        {"countdown", VelkPlaceType::countdown}, {"buttons", VelkPlaceType::buttons},
        {"cards", VelkPlaceType::cards},         {"slider", VelkPlaceType::slider},
        {"quote", VelkPlaceType::quote}};
    for (const auto& [name, kind] : kinds) {
        if (type == name) {
            return kind;
        }
    }
    // An unknown or empty type still keeps the placement, shown as a notice.
    return VelkPlaceType::notice;
}

VelkPlaceEntry readEntry(simdjson::dom::object o) {
    VelkPlaceEntry entry;
    for (auto field : o) {
        const std::string_view k = field.key;
        QString* target = nullptr;
        if (k == "label") {
            target = &entry.label;
        } else if (k == "url") {
            target = &entry.url;
        } else if (k == "kind") {
            // Exact and untrimmed: " ghost" is not ghost; a later kind member overrides an earlier
            // one.
            entry.ghost = velkJsonText(field.value) == QLatin1String("ghost");
        } else if (k == "img") {
            target = &entry.img;
        } else if (k == "icon") {
            target = &entry.icon;
        } else if (k == "title") {
            target = &entry.title;
        } else if (k == "text") {
            target = &entry.text;
        }
        // Entry members keep their text as sent, untrimmed, unlike the placement's own members;
        // unknown keys are ignored.
        if (target) {
            *target = velkJsonText(field.value);
        }
    }
    return entry;
}

VelkPlace readPlace(simdjson::dom::object o) {
    VelkPlace place;
    for (auto field : o) {
        const std::string_view k = field.key;
        if (k == "items") {
            simdjson::dom::array list;
            if (field.value.get_array().get(list) == simdjson::SUCCESS) {
                // Cleared so a repeated items member replaces earlier entries; elements that are
                // not objects are skipped, and an items member that is not an array leaves the
                // list unchanged.
                place.items.clear();
                place.items.reserve(static_cast<qsizetype>(list.size()));
                for (simdjson::dom::element v : list) {
                    simdjson::dom::object entry;
                    if (v.get_object().get(entry) == simdjson::SUCCESS) {
                        place.items.append(readEntry(entry));
                    }
                }
            }
            continue;
        }
        if (k == "pos" || k == "type" || k == "bg1" || k == "bg2" || k == "color") {
            // Declared outside the branches because token may point into it.
            QByteArray spill;
            const std::string_view token = trimmedToken(field.value, &spill);
            // The kind members are trimmed before matching, so " top " still gives top and
            // "#ffffff " still parses as white.
            if (k == "pos") {
                place.pos = posOf(token);
            } else if (k == "type") {
                place.type = typeOf(token);
            } else {
                (k == "bg1" ? place.bg1 : k == "bg2" ? place.bg2 : place.color) = colourOf(token);
            }
            continue;
        }
        QString* target = nullptr;
        if (k == "id") {
            target = &place.id;
        } else if (k == "title") {
            target = &place.title;
        } else if (k == "text") {
            target = &place.text;
        } else if (k == "label") {
            target = &place.label;
        } else if (k == "url") {
            target = &place.url;
        } else if (k == "src") {
            target = &place.src;
        } else if (k == "alt") {
            target = &place.alt;
        } else if (k == "link") {
            target = &place.link;
        } else if (k == "caption") {
            target = &place.caption;
        } else if (k == "until") {
            target = &place.until;
        } else if (k == "after") {
            target = &place.after;
        } else if (k == "by") {
            target = &place.by;
        }
        // Unknown keys leave target null and are skipped; a repeated key keeps its last value.
        if (target) {
            *target = trimmedText(field.value);
        }
    }
    return place;
}

// Where the string starting at `i` (its opening quote) ends: just past its closing quote.
size_t pastString(std::string_view json, size_t i) {
    // Scans quote by quote; a quote counts as closing when the backslashes right before it are
    // even in number.
    for (size_t from = i + 1;;) {
        const size_t quote = json.find('"', from);
        if (quote == std::string_view::npos) {
            // An unterminated string runs to the end of the text.
            return json.size();
        }
        size_t slashes = 0;
        // Stops at the string's first character so a backslash before the opening quote is never
        // counted.
        while (quote - slashes > from && json[quote - slashes - 1] == '\\') {
            ++slashes;
        }
        // A quote after two backslashes ends the string (the pair is one escaped backslash), while
        // a quote after one is escaped and the scan goes on.
        if (slashes % 2 == 0) {
            return quote + 1;
        }
        from = quote + 1;
    }
}

// The text of the top-level member `key` of `json`, a JSON object already read without error;
// empty when the key is not written plainly (then the caller writes the value out itself).
std::string_view memberText(std::string_view json, std::string_view key) {
    const auto space = [&](size_t i) {
        while (i < json.size() &&
               (json[i] == ' ' || json[i] == '\t' || json[i] == '\n' || json[i] == '\r')) {
            ++i;
        }
        return i;
    };
    // Only the four characters JSON allows between tokens are skipped.
    size_t i = space(0);
    if (i >= json.size() || json[i] != '{') {
        return {};
    }
    i = space(i + 1);
    while (i < json.size() && json[i] == '"') {
        const size_t keyEnd = pastString(json, i);
        // The key's raw bytes between its quotes, compared byte for byte with key, so a key
        // written with escapes never matches.
        const std::string_view name = json.substr(i + 1, keyEnd - i - 2);
        i = space(keyEnd);
        if (i >= json.size() || json[i] != ':') {
            return {};
        }
        const size_t start = space(i + 1);
        i = start;
        if (i < json.size() && json[i] == '"') {
            i = pastString(json, i);
        } else if (i < json.size() && (json[i] == '{' || json[i] == '[')) {
            // Braces and brackets share one depth count; strings are skipped whole so brackets
            // inside them do not count, and the value ends just past the bracket that brings depth
            // back to zero.
            int depth = 0;
            while (i < json.size()) {
                const char c = json[i];
                if (c == '"') {
                    i = pastString(json, i);
                    continue;
                }
                ++i;
                if (c == '{' || c == '[') {
                    ++depth;
                } else if ((c == '}' || c == ']') && --depth == 0) {
                    break;
                }
            }
        } else {
            // Numbers, true, false and null end at a comma, a closing brace or white space.
            while (i < json.size() && json[i] != ',' && json[i] != '}' && json[i] != ' ' &&
                   json[i] != '\t' && json[i] != '\n' && json[i] != '\r') {
                ++i;
            }
        }
        // The first member named key is the one returned.
        if (name == key) {
            return json.substr(start, i - start);
        }
        i = space(i);
        if (i < json.size() && json[i] == ',') {
            i = space(i + 1);
        }
    }
    // Reached after the closing brace, or when the text does not fit this scan.
    return {};
}

QList<VelkPlace> readList(simdjson::dom::element value) {
    QList<VelkPlace> out;
    simdjson::dom::array list;
    // A value that is not an array, such as the stored text null, gives no placements.
    if (value.get_array().get(list) != simdjson::SUCCESS) {
        return out;
    }
    out.reserve(static_cast<qsizetype>(list.size()));
    for (simdjson::dom::element v : list) {
        simdjson::dom::object o;
        if (v.get_object().get(o) == simdjson::SUCCESS) {
            out.append(readPlace(o));
        }
    }
    return out;
}

}  // namespace

std::optional<VelkPlacesAnswer> velkReadPlacesAnswer(const QByteArray& body) {
    simdjson::dom::element root;
    if (!velkParse(parser(), body, &root)) {
        return std::nullopt;
    }
    simdjson::dom::object answer;
    bool ok = false;
    if (root.get_object().get(answer) != simdjson::SUCCESS ||
        answer["ok"].get_bool().get(ok) != simdjson::SUCCESS || !ok) {
        return std::nullopt;
    }
    VelkPlacesAnswer out;
    simdjson::dom::element items;
    // A missing items member leaves items empty and stores the JSON text null, which list reads
    // back as no placements.
    if (answer["items"].get(items) == simdjson::SUCCESS) {
        out.items = readList(items);
        // Stored as the service wrote it; written out anew only when it cannot be found as is.
        const std::string_view raw = memberText({body.constData(), size_t(body.size())}, "items");
        // Either way itemsJson holds JSON text of the array that items was read from, so list can
        // rebuild the items from the store.
        if (!raw.empty()) {
            out.itemsJson = QByteArray(raw.data(), static_cast<qsizetype>(raw.size()));
        } else {
            const std::string text = simdjson::minify(items);
            out.itemsJson = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
        }
    } else {
        out.itemsJson = QByteArrayLiteral("null");
    }
    return out;
}

VelkPlacesLayout velkPlacesLayout(const QList<VelkPlace>& items, const QSet<QString>& closed) {
    VelkPlacesLayout out;
    for (const VelkPlace& place : items) {
        // Placements with an unknown position or closed today are left out; the rest keep their
        // order within each position.
        if (place.pos == VelkPlacePos::other || closed.contains(place.id)) {
            continue;
        }
        (place.pos == VelkPlacePos::top      ? out.top
         : place.pos == VelkPlacePos::bottom ? out.bottom
                                             : out.popup)
            .append(place);
    }
    return out;
}

QString velkCountdownText(const QString& until, const QString& after, const QDateTime& now) {
    // A date and time to the minute is completed with seconds and the Indian offset; text that
    // already carries seconds or a zone fails this read and is read as written.
    QDateTime target = QDateTime::fromString(until + QStringLiteral(":00+05:30"), Qt::ISODate);
    if (!target.isValid()) {
        target = QDateTime::fromString(until, Qt::ISODate);
    }
    if (!target.isValid()) {
        return after;
    }
    const qint64 left = now.secsTo(target);
    // A target exactly at now still counts, giving "0h 0m".
    if (left < 0) {
        return after;
    }
    // Worked: 186300 seconds left are 3105 minutes, so 2 days, (3105 / 60) % 24 = 3 hours and 3105
    // % 60 = 45 minutes, giving "2d 3h 45m"; leftover seconds are dropped.
    const qint64 minutes = left / 60;
    const qint64 days = minutes / (24 * 60);
    const qint64 hours = (minutes / 60) % 24;
    QString out;
    // Days are shown only when at least one remains; hours and minutes always are.
    if (days > 0) {
        out += QString::number(days) + QStringLiteral("d ");
    }
    out += QString::number(hours) + QStringLiteral("h ") + QString::number(minutes % 60) +
           QLatin1Char('m');
    return out;
}

VelkPlaces& VelkPlaces::instance() {
    static VelkPlaces places;
    return places;
}

QDateTime VelkPlaces::now() const {
    // An empty clock falls back to the system clock in UTC.
    return clock_ ? clock_() : QDateTime::currentDateTimeUtc();
}

void VelkPlaces::setClock(std::function<QDateTime()> clock) {
    clock_ = std::move(clock);
}

QString VelkPlaces::today() const {
    // Shifting UTC by 19800 seconds before taking the date makes the day change at midnight in
    // India: 20:00 UTC is already the next day there.
    return now().toUTC().addSecs(kIstOffsetSeconds).date().toString(QStringLiteral("yyyy-MM-dd"));
}

QList<VelkPlace> VelkPlaces::list(const QByteArray& json) {
    simdjson::dom::element root;
    if (!velkParse(parser(), json, &root)) {
        return {};
    }
    return readList(root);
}

void VelkPlaces::start() {
    // start runs once until reset clears started_.
    if (started_) {
        return;
    }
    started_ = true;
    // Without a store nothing is loaded or restored, and the refresh still runs for en.
    Prefs* prefs = velkEnv().prefs;
    QString lang = QStringLiteral("en");
    if (prefs) {
        // The stored interface language, else en, selects both the stored items and the language
        // fetched.
        lang = prefs->value(QStringLiteral("app_lang")).value_or(lang);
        if (const auto stored = prefs->value(kItemsPrefix + lang)) {
            items_ = list(stored->toUtf8());
            // Stored items are shown before any network answer arrives.
            emit itemsChanged();
        }
        // The store's own listing of keys; the store is one INI file.
        const QSettings all(prefs->file(), QSettings::IniFormat);
        const QString day = today();
        QSet<QString> closed;
        for (const QString& key : all.allKeys()) {
            // Only closings dated today hide a placement; entries from earlier days stay in the
            // file but no longer match.
            if (key.startsWith(kClosedPrefix) && all.value(key).toString() == day) {
                closed.insert(key.mid(kClosedPrefix.size()));
            }
        }
        // closedChanged is emitted only when something was restored.
        if (!closed.isEmpty()) {
            closed_ = closed;
            emit closedChanged();
        }
    }
    (void)refresh(lang);
}

QCoro::Task<void> VelkPlaces::refresh(QString lang) {
    // The language is percent-encoded into the query; the app parameter is fixed.
    const QUrl url(velkUrl(QStringLiteral("/api/v1/apps/placements?app=tovio&lang=")) +
                   QString::fromLatin1(QUrl::toPercentEncoding(lang)));
    const VelkReply reply = co_await VelkHttp::get(url, kRefreshTimeoutMs);
    // A failed request or an answer that is not ok leaves items, signals and the store untouched.
    if (!reply.ok()) {
        co_return;
    }
    std::optional<VelkPlacesAnswer> answer = velkReadPlacesAnswer(reply.body);
    if (!answer) {
        co_return;
    }
    // Writes through instance() rather than this; there is one object per process.
    VelkPlaces& self = instance();
    self.items_ = std::move(answer->items);
    emit self.itemsChanged();
    if (Prefs* prefs = velkEnv().prefs) {
        // Stored only after a good answer, so the next start shows the latest placements of this
        // language.
        prefs->setValue(kItemsPrefix + lang, QString::fromUtf8(answer->itemsJson));
    }
}

void VelkPlaces::close(const QString& id) {
    QSet<QString> closed = closed_;
    closed.insert(id);
    closed_ = closed;
    emit closedChanged();
    if (Prefs* prefs = velkEnv().prefs) {
        // The value is today's Indian date; start compares it with the date at that time, so the
        // closing ends at Indian midnight.
        prefs->setValue(kClosedPrefix + id, today());
    }
}

bool VelkPlaces::openable(const QString& url) {
    // Trimmed and parsed strictly; text that does not parse gives false, as does any scheme
    // outside the four, compared without regard to case.
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid()) {
        return false;
    }
    const QString scheme = parsed.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http") ||
           scheme == QLatin1String("tel") || scheme == QLatin1String("mailto");
}

bool VelkPlaces::open(const QString& url) {
    if (!openable(url)) {
        return false;
    }
    // Parsed again the same way, so the address opened is the one that was checked.
    return QDesktopServices::openUrl(QUrl(url.trimmed(), QUrl::StrictMode));
}

// Both signals fire even when nothing was held; the clock is kept.
void VelkPlaces::reset() {
    items_.clear();
    closed_.clear();
    started_ = false;
    emit itemsChanged();
    emit closedChanged();
}

}  // namespace tovio
