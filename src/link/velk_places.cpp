#include "link/velk_places.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QTimeZone>
#include <QUrl>

#include "i18n/i18n.h"
#include "link/velk_http.h"
#include "link/velk_link.h"
#include "platform/prefs.h"
#include "utils/json_text.h"

namespace tovio {

namespace {

constexpr int kRefreshTimeoutMs = 8000;
constexpr int kIstOffsetSeconds = 19800;
const QString kItemsPrefix = QStringLiteral("velk.places.");
const QString kClosedPrefix = QStringLiteral("velk.places.closed.");

}  // namespace

QString velkPlaceText(const VelkPlace& place, const QString& key) {
    return jsonText(place.value(key)).trimmed();
}

std::optional<QColor> velkPlaceColour(const QString& value) {
    static const QRegularExpression hex(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    if (!hex.match(value).hasMatch()) {
        return std::nullopt;
    }
    return QColor::fromRgb(value.mid(1).toUInt(nullptr, 16) | 0xff000000u);
}

QList<QJsonObject> velkPlaceItems(const VelkPlace& place) {
    QList<QJsonObject> out;
    const QJsonValue items = place.value(QLatin1String("items"));
    if (!items.isArray()) {
        return out;
    }
    for (const QJsonValue& v : items.toArray()) {
        if (!v.isObject()) {
            continue;
        }
        QJsonObject item;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            item.insert(it.key(), jsonText(it.value()));
        }
        out.append(item);
    }
    return out;
}

VelkPlacesLayout velkPlacesLayout(const QList<VelkPlace>& items, const QSet<QString>& closed) {
    VelkPlacesLayout out;
    for (const VelkPlace& place : items) {
        if (closed.contains(jsonText(place.value(QLatin1String("id"))))) {
            continue;
        }
        const QString pos = velkPlaceText(place, QStringLiteral("pos"));
        if (pos == QLatin1String("top")) {
            out.top.append(place);
        } else if (pos == QLatin1String("bottom")) {
            out.bottom.append(place);
        } else if (pos == QLatin1String("popup")) {
            out.popup.append(place);
        }
    }
    return out;
}

QString velkCountdownText(const QString& until, const QString& after, const QDateTime& now) {
    QDateTime target = QDateTime::fromString(until + QStringLiteral(":00+05:30"), Qt::ISODate);
    if (!target.isValid()) {
        target = QDateTime::fromString(until, Qt::ISODate);
    }
    if (!target.isValid()) {
        return after;
    }
    const qint64 left = now.secsTo(target);
    if (left < 0) {
        return after;
    }
    const qint64 minutes = left / 60;
    const qint64 days = minutes / (24 * 60);
    const qint64 hours = (minutes / 60) % 24;
    QString out;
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
    return clock_ ? clock_() : QDateTime::currentDateTimeUtc();
}

void VelkPlaces::setClock(std::function<QDateTime()> clock) {
    clock_ = std::move(clock);
}

QString VelkPlaces::today() const {
    return now().toUTC().addSecs(kIstOffsetSeconds).date().toString(QStringLiteral("yyyy-MM-dd"));
}

QList<VelkPlace> VelkPlaces::list(const QJsonValue& value) {
    QList<VelkPlace> out;
    if (!value.isArray()) {
        return out;
    }
    for (const QJsonValue& v : value.toArray()) {
        if (v.isObject()) {
            out.append(v.toObject());
        }
    }
    return out;
}

void VelkPlaces::start() {
    if (started_) {
        return;
    }
    started_ = true;
    Prefs* prefs = velkEnv().prefs;
    QString lang = QStringLiteral("en");
    if (prefs) {
        lang = prefs->value(QStringLiteral("app_lang")).value_or(lang);
        if (const auto stored = prefs->value(kItemsPrefix + lang)) {
            items_ = list(QJsonDocument::fromJson(stored->toUtf8()).array());
            emit itemsChanged();
        }
        // The store's own listing of keys; the store is one INI file.
        const QSettings all(prefs->file(), QSettings::IniFormat);
        const QString day = today();
        QSet<QString> closed;
        for (const QString& key : all.allKeys()) {
            if (key.startsWith(kClosedPrefix) && all.value(key).toString() == day) {
                closed.insert(key.mid(kClosedPrefix.size()));
            }
        }
        if (!closed.isEmpty()) {
            closed_ = closed;
            emit closedChanged();
        }
    }
    (void)refresh(lang);
}

QCoro::Task<void> VelkPlaces::refresh(QString lang) {
    const QUrl url(velkUrl(QStringLiteral("/api/v1/apps/placements?app=tovio&lang=")) +
                   QString::fromLatin1(QUrl::toPercentEncoding(lang)));
    const VelkReply reply = co_await VelkHttp::get(url, kRefreshTimeoutMs);
    if (!reply.ok()) {
        co_return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (!doc.isObject() || doc.object().value(QLatin1String("ok")) != QJsonValue(true)) {
        co_return;
    }
    const QJsonValue items = doc.object().value(QLatin1String("items"));
    VelkPlaces& self = instance();
    self.items_ = list(items);
    emit self.itemsChanged();
    if (Prefs* prefs = velkEnv().prefs) {
        const QByteArray text = items.isArray()
                                    ? QJsonDocument(items.toArray()).toJson(QJsonDocument::Compact)
                                    : QByteArray("null");
        prefs->setValue(kItemsPrefix + lang, QString::fromUtf8(text));
    }
}

void VelkPlaces::close(const QString& id) {
    QSet<QString> closed = closed_;
    closed.insert(id);
    closed_ = closed;
    emit closedChanged();
    if (Prefs* prefs = velkEnv().prefs) {
        prefs->setValue(kClosedPrefix + id, today());
    }
}

bool VelkPlaces::openable(const QString& url) {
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
    return QDesktopServices::openUrl(QUrl(url.trimmed(), QUrl::StrictMode));
}

void VelkPlaces::reset() {
    items_.clear();
    closed_.clear();
    started_ = false;
    emit itemsChanged();
    emit closedChanged();
}

}  // namespace tovio
