#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;
class QStaticText;

namespace tovio {

// A round avatar. The base is a faint green-to-cyan disc holding a group mark for groups or the
// first character of the name; a picture at `url` (loaded once through ImageCache) covers it
// once it has arrived and the base stays when it fails. A green dot marks someone online.
// `initials` are those of `title` (see initialsOf), given so that lists can work them out once.
void paintAvatar(QPainter& painter, const QRectF& rect, const QString& initials,
                 const QString& title, bool group, bool online, const QString& url = {});
// The same with the initials laid out once (lists keep them per row); for speed it leaves the
// painter's pen, brush, font and antialiasing as it set them. Lists listen to
// ImageCache::loaded and repaint the rows whose url arrived.
void paintAvatar(QPainter& painter, const QRectF& rect, QStaticText& initials, const QString& title,
                 bool group, bool online, const QString& url = {});
// Draws the picture at `url` cut to the circle in `rect` and returns true; while it loads (the
// load is started here), when it failed or when `url` is empty it draws nothing and returns
// false. The cut picture is made once per url and size.
bool paintAvatarPicture(QPainter& painter, const QRectF& rect, const QString& url);
// The first character an avatar shows for `title`, upper-cased; "?" for an empty title.
QString initialsOf(const QString& title);

// The avatar as a widget of a fixed size, repainted when its picture arrives.
class Avatar : public QWidget {
    Q_OBJECT

  public:
    explicit Avatar(int size, QWidget* parent = nullptr);
    void set(const QString& url, const QString& name, bool group, bool online, bool ring = false);
    QString url() const { return url_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString url_;
    QString name_;
    QString initials_;
    bool group_ = false;
    bool online_ = false;
    bool ring_ = false;
};

}  // namespace tovio
