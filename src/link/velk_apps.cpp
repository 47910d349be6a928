/*
 * Supplies the sibling apps and the sections they are grouped into, either from tables built into
 * the program or from one app object of the registry document. For built-in apps, the scheme,
 * package and web slug are derived from the id. Registry apps are read member by member, and their
 * section is checked against the built-in sections. velkBySection groups any app list under the
 * fixed section order. The built-in lists are built once on first call and shared by reference.
 */
#include "link/velk_apps.h"

#include <QJsonArray>
#include <stdexcept>

#include "link/velk_link.h"
#include "utils/json_text.h"

namespace tovio {

namespace {

// One row of the built-in app table as UTF-8 literals; `section` must match an id in
// kBuiltInSections for the app to appear in velkBySection.
struct BuiltIn {
    const char* id;
    const char* name;
    const char* emoji;
    const char* section;
    const char* about;
};

// The family's apps as this build knows them; the registry document replaces the list.
constexpr BuiltIn kApps[] = {
    {"tovio", "Tovio", "💬", "daily", "Chats, calls and status updates with the people you know."},
    {"notes", "Notes", "📝", "daily", "Quick notes and lists that stay on your device."},
    {"reminders", "Reminders", "⏰", "daily", "Reminders for bills, birthdays and tasks."},
    {"scanner", "Scanner", "📄", "daily", "Scan papers into clear PDF files."},
    {"calculator", "Calculator", "🧮", "daily",
     "Everyday sums, percentages and unit conversion."},
    {"plot", "Plot Planner", "📐", "home", "Measure a plot and plan the rooms on it."},
    {"compass", "Compass", "🧭", "home", "Find the bearing and facing of a plot or a door."},
    {"layout", "Home Layout", "🏡", "home", "Check a home's layout against its facing."},
    {"rent", "Rent Book", "🔑", "home", "Track rent, deposits and tenants."},
    {"ledger", "Ledger", "📒", "money", "Simple accounts for a small business."},
    {"invoice", "Invoices", "🧾", "money", "Make and share invoices with tax."},
    {"loan", "Loan Calculator", "💰", "money", "Loan instalments and interest at a glance."},
    {"savings", "Savings", "🐷", "money", "Set goals and watch your savings grow."},
    {"vehicle", "Vehicle Book", "🚗", "travel", "Service dates, fuel and papers of your vehicle."},
    {"fuel", "Fuel Log", "⛽", "travel", "Log fuel and see your mileage."},
    {"trips", "Trips", "🧳", "travel", "Plan trips and share them with your family."},
    {"calendar", "Calendar", "📅", "learn", "Festivals, holidays and the days of the month."},
    {"birthdays", "Birthdays", "🎂", "learn", "Ages, birthdays and anniversaries in one place."},
    {"quiz", "Quiz", "❓", "learn", "Daily quizzes in your language."},
    {"words", "Word Book", "🔤", "learn", "Learn a new word every day."},
    {"recipes", "Recipes", "🍲", "learn", "Home recipes from every region."},
};

struct BuiltInSection {
    const char* id;
    const char* emoji;
    const char* title;
    const char* description;
};

constexpr BuiltInSection kBuiltInSections[] = {
    {"daily", "🧰", "Everyday tools", "Handy helpers for every day."},
    {"home", "🏠", "Home and land", "Plots, directions and planning a home."},
    {"money", "💼", "Work and money", "Business, accounts and savings."},
    {"travel", "🚗", "Travel and vehicles", "Trips, vehicles and papers on the road."},
    {"learn", "📚", "Learning and culture", "Calendars, learning and culture."},
};

// The tables hold UTF-8 such as emoji and native names, so they are decoded as UTF-8 rather than
// Latin-1.
QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// "id", "name", "scheme", "package": as they are, a missing value reads "null".
QString raw(const QJsonObject& json, const char* key) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        return QStringLiteral("null");
    }
    return jsonText(v);
}

// Three cases: absent or null gives none, an object is returned, and any other kind (string,
// number, array) throws, which fromJson passes on to its caller.
std::optional<QJsonObject> objectOrNone(const QJsonObject& json, const char* key) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        return std::nullopt;
    }
    if (!v.isObject()) {
        throw std::invalid_argument(std::string(key) + " is not an object");
    }
    return v.toObject();
}

}  // namespace

QString VelkApp::webUrl() const {
    // For web "notes" this is the platform origin followed by "/static/notes/", trailing slash
    // included.
    return velkUrl(QStringLiteral("/static/") + web + QLatin1Char('/'));
}

VelkApp VelkApp::fromJson(const QJsonObject& json) {
    VelkApp app;
    app.id = raw(json, "id");
    app.name = raw(json, "name");
    app.emoji = jsonText(json.value(QLatin1String("emoji")));
    app.scheme = raw(json, "scheme");
    app.package = raw(json, "package");
    const QJsonValue web = json.value(QLatin1String("web"));
    // A missing or null slug defaults to the id, as for built-in apps; an id that was itself
    // missing leaves "null" here too.
    app.web = web.isUndefined() || web.isNull() ? app.id : jsonText(web);
    app.about = jsonText(json.value(QLatin1String("about")));
    // An unknown or missing section falls back to the built-in app's section for this id, then to
    // the first section, so every app read here lands in a section velkBySection shows.
    app.section = velkSectionOf(app.id, jsonText(json.value(QLatin1String("section"))));
    // An about_t of the wrong kind throws before android, windows and linux are read, and the
    // partly filled app is discarded.
    if (auto aboutT = objectOrNone(json, "about_t")) {
        for (auto it = aboutT->begin(); it != aboutT->end(); ++it) {
            app.aboutT.insert(it.key(), jsonText(it.value()));
        }
    }
    app.android = objectOrNone(json, "android");
    app.windows = objectOrNone(json, "windows");
    app.linuxBuild = objectOrNone(json, "linux");
    return app;
}

const QList<VelkApp>& velkBuiltInApps() {
    // Built by a lambda into a function-local static, so it is initialised once and callers may
    // keep the returned reference.
    static const QList<VelkApp> apps = [] {
        QList<VelkApp> list;
        for (const BuiltIn& b : kApps) {
            VelkApp app;
            app.id = text(b.id);
            app.name = text(b.name);
            app.emoji = text(b.emoji);
            // For example, id "notes" gives scheme "solvar-notes" and package "in.solvar.notes".
            app.scheme = QStringLiteral("solvar-") + app.id;
            app.package = QStringLiteral("in.solvar.") + app.id;
            app.web = app.id;
            app.about = text(b.about);
            app.section = text(b.section);
            list.append(app);
        }
        return list;
    }();
    return apps;
}

const QList<VelkSection>& velkSections() {
    static const QList<VelkSection> sections = [] {
        QList<VelkSection> list;
        for (const BuiltInSection& s : kBuiltInSections) {
            list.append({text(s.id), text(s.emoji), text(s.title), text(s.description)});
        }
        return list;
    }();
    return sections;
}

QString velkSectionOf(const QString& id, const QString& section) {
    // A known section wins even over a built-in app's own section: ("notes", "money") gives
    // "money".
    for (const VelkSection& s : velkSections()) {
        if (s.id == section) {
            return section;
        }
    }
    for (const VelkApp& app : velkBuiltInApps()) {
        if (app.id == id) {
            return app.section;
        }
    }
    // No match either way gives "daily", the first row of kBuiltInSections.
    return velkSections().first().id;
}

// Each section in fixed order scans all of `apps`, so an app whose section is not a built-in id
// appears in no group.
QList<std::pair<VelkSection, QList<VelkApp>>> velkBySection(const QList<VelkApp>& apps) {
    QList<std::pair<VelkSection, QList<VelkApp>>> out;
    for (const VelkSection& s : velkSections()) {
        QList<VelkApp> of;
        for (const VelkApp& app : apps) {
            if (app.section == s.id) {
                of.append(app);
            }
        }
        if (!of.isEmpty()) {
            out.append({s, of});
        }
    }
    return out;
}

}  // namespace tovio
