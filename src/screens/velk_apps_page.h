#pragma once

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <optional>

#include "link/velk_apps.h"
#include "link/velk_link.h"
#include "link/velk_update.h"

class QLabel;
class QListView;
class QPushButton;
class QToolButton;
class QStackedLayout;
class QVBoxLayout;

namespace tovio {

class Spinner;

// This app's own profile values, overlaid on the profile file's; this app has none of its own.
extern VelkProfile (*velkProfileOf)();

// The catalogue of the apps page: each section that holds an app (this app left out) as a
// header row, then its apps.
class VelkCatalogueModel : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role { headerRole = Qt::UserRole + 1, emojiRole, titleRole, textRole, countRole };

    void reload();
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The app of a tile row; none for a header.
    std::optional<VelkApp> appAt(int row) const;

  private:
    struct Row {
        bool header = false;
        VelkSection section;
        int count = 0;
        std::optional<VelkApp> app;
    };
    QList<Row> rows_;
};

// The apps page: connect the profile with the sibling apps, this app's updates, the catalogue.
class VelkAppsPage : public QWidget {
    Q_OBJECT

  public:
    explicit VelkAppsPage(QWidget* parent = nullptr);

    bool loaded() const { return installed_.has_value(); }
    bool checking() const { return checking_; }
    const std::optional<VelkUpdate>& selfUpdate() const { return selfUpdate_; }
    VelkCatalogueModel* catalogue() const { return catalogue_; }
    QListView* catalogueView() const { return list_; }
    // Opens the app of a catalogue row, as a click on its tile does.
    void openRow(int row);

  private:
    QCoro::Task<> load();
    QCoro::Task<> checkUpdates();
    QCoro::Task<> connectApps();
    QCoro::Task<> update(VelkUpdate update);
    void redraw();
    void redrawConnect();
    void redrawUpdates();
    QWidget* updateRow(const std::optional<VelkApp>& app, const QString& title,
                       const std::optional<VelkUpdate>& update);

    std::optional<QSet<QString>> installed_;
    VelkProfile profile_;
    bool connecting_ = false;
    std::optional<VelkUpdate> selfUpdate_;
    QList<VelkUpdate> otherUpdates_;
    bool checking_ = false;

    QStackedLayout* stack_;
    QWidget* connectCard_;
    QVBoxLayout* connectBody_;
    QWidget* updatesCard_;
    QVBoxLayout* updatesBody_;
    QToolButton* recheck_;
    Spinner* checkingSpinner_;
    VelkCatalogueModel* catalogue_;
    QListView* list_;
};

}  // namespace tovio
