#pragma once

#include <QLayout>
#include <QList>

namespace tovio {

// Lays its items out left to right and starts a new line where the next one would not fit, so
// a row of buttons keeps every button whole on a narrow window. Height follows the width.
class VelkFlowLayout : public QLayout {
  public:
    explicit VelkFlowLayout(int hSpacing, int vSpacing, QWidget* parent = nullptr);
    ~VelkFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

  private:
    // Places the items in `rect` (or only measures, with `dryRun`); returns the height used.
    int arrange(const QRect& rect, bool dryRun) const;

    QList<QLayoutItem*> items_;
    int hSpacing_;
    int vSpacing_;
};

}  // namespace tovio
