#pragma once

#include <QIcon>
#include <QWidget>

namespace tovio {

// Shows an icon at a fixed size (the widget's size), drawn from the icon at every paint: with a
// themed icon (ui/themed_icon.h) it follows a theme switch, which a QLabel's pixmap would not.
class IconLabel : public QWidget {
    Q_OBJECT

  public:
    explicit IconLabel(const QIcon& icon = {}, int size = 24, QWidget* parent = nullptr);
    void setIcon(const QIcon& icon);
    QIcon icon() const { return icon_; }
    void setIconSize(int size);
    int iconSize() const { return size_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QIcon icon_;
    int size_;
};

}  // namespace tovio
