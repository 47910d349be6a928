#pragma once

#include <QList>
#include <QWidget>

#include "screens/gallery_item.h"

namespace tovio {

class GalleryPictures;

// The gallery footer's row of square thumbnails: a video shows a camera, a plain picture its
// image, a secret one a lock; the current one is framed in the accent colour and the others are
// dimmed. Only the thumbnails in view are painted and asked for.
class GalleryStrip : public QWidget {
    Q_OBJECT

  public:
    GalleryStrip(GalleryPictures* pictures, QWidget* parent = nullptr);

    void setItems(const QList<GalleryItem>* items);
    void setCurrent(int index);
    int current() const { return current_; }
    // The left edge of a thumbnail.
    static int offsetOf(int index);
    QSize sizeHint() const override;

  signals:
    void picked(int index);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    GalleryPictures* pictures_;
    const QList<GalleryItem>* items_ = nullptr;
    int current_ = 0;
};

}  // namespace tovio
