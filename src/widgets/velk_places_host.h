#pragma once

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "link/velk_places.h"

class QScrollArea;
class QVBoxLayout;

namespace tovio {

// The placements around everything the window shows: a strip above and one below the child
// and a card in the window's centre, each placement closable for the rest of the day. Starts
// the placements (once per run) and follows their changes.
class VelkPlacesHost : public QWidget {
    Q_OBJECT

  public:
    explicit VelkPlacesHost(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    QWidget* topStrip() const;
    QWidget* bottomStrip() const;
    QWidget* popup() const { return popup_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void rebuild();
    QScrollArea* makeStrip(const QString& name, const QList<VelkPlace>& places);
    void placePopup();

    QPointer<QWidget> child_;
    QVBoxLayout* column_;
    QPointer<QScrollArea> top_;
    QPointer<QScrollArea> bottom_;
    QPointer<QWidget> popup_;
    QList<VelkPlace> shown_;  // what the layout was built from, so equal lists are not rebuilt
};

// One placement: its pieces by type, with the close button at its right.
class VelkPlaceItem : public QWidget {
    Q_OBJECT

  public:
    VelkPlaceItem(const VelkPlace& place, bool inStrip, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    VelkPlace place_;
    bool inStrip_;
    bool hasFill_ = false;
    QColor from_;
    QColor to_;
};

// The time left to a placement's target, redrawn every 30 seconds while shown.
class VelkCountdown : public QLabel {
    Q_OBJECT

  public:
    VelkCountdown(QString until, QString after, QWidget* parent = nullptr);
    void refresh();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QString until_;
    QString after_;
    QTimer timer_;
};

}  // namespace tovio
