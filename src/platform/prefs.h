#pragma once

#include <QSettings>
#include <QString>
#include <optional>

namespace tovio {

// The key-value preference store of one profile, kept in one INI file.
// The file is chosen in one place (`Prefs::fileFor`), so tests and `--profile` use their own.
class Prefs {
  public:
    explicit Prefs(const QString& file);

    // The INI file of a profile folder; an empty folder means the user's own config folder.
    static QString fileFor(const QString& profileDir);

    std::optional<QString> value(const QString& key) const;
    // Writes through to disk; false when the store cannot be written.
    bool setValue(const QString& key, const QString& value);
    bool remove(const QString& key);
    // False when the file cannot be read or written.
    bool ok() const;
    QString file() const { return settings_.fileName(); }

  private:
    mutable QSettings settings_;
};

}  // namespace tovio
