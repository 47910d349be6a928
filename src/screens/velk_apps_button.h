#pragma once

#include <QToolButton>
#include <QWidget>

#include "link/velk_update.h"

class QLabel;

namespace tovio {

// The title-bar button that opens the help page.
class VelkHelpButton : public QToolButton {
    Q_OBJECT

  public:
    explicit VelkHelpButton(QWidget* parent = nullptr);
};

// The title-bar control of the sibling-app link: the help button and the apps button with the
// number of updates waiting. After its first frame it starts the once-per-run update check.
class VelkAppsButton : public QWidget {
    Q_OBJECT

  public:
    explicit VelkAppsButton(QWidget* parent = nullptr);

    QToolButton* appsButton() const { return apps_; }
    VelkHelpButton* helpButton() const { return help_; }
    QLabel* badge() const { return badge_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void refresh();

    VelkHelpButton* help_;
    QToolButton* apps_;
    QLabel* badge_;
    bool checked_ = false;
};

// What the update check and the apps page need from the window of `context`: whether it still
// shows, notices, the "Restart now" offer and ending the app.
VelkUpdateHooks velkHooksFor(QWidget* context);

}  // namespace tovio
