#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include "widgets/icons.h"

class QLabel;
class QPushButton;

namespace tovio {

// A small spinning arc in the accent colour: the progress indicator of every screen.
class Spinner : public QWidget {
    Q_OBJECT

  public:
    explicit Spinner(int size = 32, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(size_, size_); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    int size_;
    int angle_ = 0;
    QTimer timer_;
};

// A centred spinner filling its space: the waiting page.
QWidget* centredSpinner(QWidget* parent = nullptr);

// A centred icon, a text and, optionally, a filled button under it.
class EmptyState : public QWidget {
    Q_OBJECT

  public:
    EmptyState(Icon icon, const QString& text, const QString& action = {},
               QWidget* parent = nullptr);
    QLabel* label() const { return label_; }
    QPushButton* button() const { return button_; }

  signals:
    void actionTriggered();

  private:
    QLabel* label_;
    QPushButton* button_ = nullptr;
};

// A count in a rounded pill: accent with a glow, or grey for muted chats. Leaves the painter's
// pen, brush and antialiasing changed.
void paintPill(QPainter& painter, const QRectF& rect, const QString& text, bool grey);
// The width a pill needs for `text` in `font`.
qreal pillWidth(const QFontMetricsF& metrics, const QString& text);

// How a count is written on a badge: the number below 100, "99+" from 100 on.
QString badgeText(qint64 count);

}  // namespace tovio
