#pragma once

#include <QDBusConnection>
#include <QString>

namespace tovio {

// The unread count on the program's task bar or dock entry, for desktops that read it from the
// launcher-entry signal on the session bus (KDE Plasma, docks of GNOME and others); elsewhere
// the signal goes unheard. The entry is named by the program's desktop entry (without
// ".desktop"); without one nothing is sent.
class LauncherCount {
  public:
    static constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";

    LauncherCount(QDBusConnection bus, const QString& desktopEntry);

    void show(qint64 unread);
    // The object path the signal comes from.
    const QString& path() const { return path_; }

  private:
    QDBusConnection bus_;
    QString appUri_;
    QString path_;
};

}  // namespace tovio
