#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace tovio {

// One sibling app of the registry (immutable).
struct VelkApp {
    QString id;
    QString name;
    QString emoji;
    QString scheme;
    QString package;
    QString web;  // slug of the app's web page
    QString about;
    QString section;
    QMap<QString, QString> aboutT;  // translated descriptions by language code
    std::optional<QJsonObject> android;
    std::optional<QJsonObject> windows;
    std::optional<QJsonObject> linuxBuild;  // published Linux build, same members as `windows`

    // The platform's web origin, "/static/", the slug and "/".
    QString webUrl() const;

    // Reads one app object of the registry document; throws std::invalid_argument when a
    // member has the wrong kind ("about_t", "android", "windows" or "linux" not an object).
    static VelkApp fromJson(const QJsonObject& json);
};

// One section of the catalogue (immutable). `title` and `description` are English texts
// shown through `rt`.
struct VelkSection {
    QString id;
    QString emoji;
    QString title;
    QString description;
};

// This app's id among its siblings.
inline constexpr const char* velkSelfId = "tovio";

// The app list built into the program (21 apps, this app among them).
const QList<VelkApp>& velkBuiltInApps();
// The 5 sections of the catalogue in their fixed order; the first is the default section.
const QList<VelkSection>& velkSections();

// `section` when it is a built-in section's id, else the section of the built-in app `id`,
// else the first section's id.
QString velkSectionOf(const QString& id, const QString& section);

// The sections (in their fixed order) that hold at least one of `apps`, each with its apps in
// their order in `apps`.
QList<std::pair<VelkSection, QList<VelkApp>>> velkBySection(const QList<VelkApp>& apps);

}  // namespace tovio
