#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace tovio {

// Where a placement shows; any other "pos" is not shown.
enum class VelkPlacePos { other, top, bottom, popup };
// What a placement holds; any other "type" is a plain notice.
enum class VelkPlaceType { notice, image, video, countdown, buttons, cards, slider, quote };

// One object of a placement's "items": a button of "buttons", a card of "cards" and "slider".
// Members as text, a missing one empty.
struct VelkPlaceEntry {
    QString label;
    QString url;
    bool ghost = false;  // "kind" is "ghost": a secondary button
    QString img;
    QString icon;
    QString title;
    QString text;

    bool operator==(const VelkPlaceEntry&) const = default;
};

// One placement as the service sends it, read once: every text member trimmed (a missing one
// empty), the position, type and colours parsed.
struct VelkPlace {
    QString id;
    VelkPlacePos pos = VelkPlacePos::other;
    VelkPlaceType type = VelkPlaceType::notice;
    QString title;
    QString text;
    QString label;
    QString url;
    QString src;
    QString alt;
    QString link;
    QString caption;
    QString until;
    QString after;
    QString by;
    std::optional<QColor> bg1;
    std::optional<QColor> bg2;
    std::optional<QColor> color;
    QList<VelkPlaceEntry> items;

    bool operator==(const VelkPlace&) const = default;
};

// "#" and six hexadecimal digits exactly: that opaque colour; anything else none.
std::optional<QColor> velkPlaceColour(const QString& value);

// A placements answer read: its items, and their JSON text as stored for the next start.
struct VelkPlacesAnswer {
    QList<VelkPlace> items;
    QByteArray itemsJson;
};
// The items of an answer whose "ok" is true; none for anything else (not JSON, not an object,
// "ok" missing or not true).
std::optional<VelkPlacesAnswer> velkReadPlacesAnswer(const QByteArray& body);

// The visible placements by position, in their order.
struct VelkPlacesLayout {
    QList<VelkPlace> top;
    QList<VelkPlace> bottom;
    QList<VelkPlace> popup;

    bool empty() const { return top.isEmpty() && bottom.isEmpty() && popup.isEmpty(); }
};
VelkPlacesLayout velkPlacesLayout(const QList<VelkPlace>& items, const QSet<QString>& closed);

// The countdown text at `now`: "2d 3h 5m", "0h 45m"; `after` once the target has passed or
// when `until` does not read as a time ("until" is normally an Indian date and time).
QString velkCountdownText(const QString& until, const QString& after, const QDateTime& now);

// The placements of this app: loaded from the store at start, refreshed from the platform and
// closable for the rest of the (Indian) day. One per process.
class VelkPlaces : public QObject {
    Q_OBJECT

  public:
    static VelkPlaces& instance();

    const QList<VelkPlace>& items() const { return items_; }
    const QSet<QString>& closed() const { return closed_; }

    // Once per run: the stored placements of the language and today's closings, then a refresh.
    void start();
    // Fetches the placements of `lang`; any failure keeps the current ones.
    QCoro::Task<void> refresh(QString lang);
    // Today's date in Indian Standard Time, "2026-12-08".
    QString today() const;
    // Hides a placement for the rest of today.
    void close(const QString& id);
    // Opens an address of a placement in an external application: only https, http, tel and
    // mailto; false when refused or the launch fails.
    static bool open(const QString& url);
    static bool openable(const QString& url);

    // The objects of the JSON text `json` when it is an array (other elements skipped).
    static QList<VelkPlace> list(const QByteArray& json);

    // The clock `today` reads (tests pin it); the system clock when empty.
    void setClock(std::function<QDateTime()> clock);
    // Forgets items, closings and the start (a new profile, and tests).
    void reset();

  signals:
    void itemsChanged();
    void closedChanged();

  private:
    QDateTime now() const;

    QList<VelkPlace> items_;
    QSet<QString> closed_;
    bool started_ = false;
    std::function<QDateTime()> clock_;
};

}  // namespace tovio
