#pragma once

#include <QIcon>
#include <QWidget>

namespace tovio {

// Shows an icon of a given size, drawn from the icon at every paint: with a themed icon
// (ui/themed_icon.h) it follows a theme switch, which a QLabel's pixmap would not. Laid out like
// a QLabel holding a pixmap of that size: that is its size hint, it may grow, and the icon is
// placed by its alignment (centred unless set).
class IconLabel : public QWidget {
    Q_OBJECT

  public:
    explicit IconLabel(const QIcon& icon = {}, int size = 24, QWidget* parent = nullptr);
    void setIcon(const QIcon& icon);
    QIcon icon() const { return icon_; }
    void setIconSize(int size);
    int iconSize() const { return size_; }
    void setAlignment(Qt::Alignment alignment);
    QSize sizeHint() const override { return QSize(size_, size_); }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QIcon icon_;
    int size_;
    Qt::Alignment alignment_ = Qt::AlignCenter;
};

}  // namespace tovio
