#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "screens/gallery_item.h"

class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;
class QVariantAnimation;

namespace tovio {

class GalleryPictures;
class GalleryStrip;
class Spinner;
class ZoomImageView;

// One action of the gallery's bar: its code ("reply", "download", ...) and untranslated label.
struct GalleryAction {
    QString code;
    QString label;
};

// The full-window viewer of a chat's pictures and videos: pages through them, zooms, pans and
// turns pictures, and saves, shares or opens the current file. Message actions (reply, forward,
// star, react, info, delete, go to message) go to `run`, which the conversation provides.
class MediaGallery : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kPageMs = 220;
    static constexpr int kStripMs = 200;

    // Builds the page of a video item in place of the video page (tests set their own).
    using VideoPageMaker = std::function<QWidget*(const GalleryItem& item, bool active,
                                                  std::function<void()> onTap, QWidget* parent)>;
    static void setVideoPageMaker(VideoPageMaker maker);

    // `fetch` yields an item's file (the server's file, or the opened bytes of a secret one,
    // when empty).
    MediaGallery(QList<GalleryItem> items, int initial, bool secret, QStringList reactions,
                 GalleryRun run, std::function<QCoro::Task<QByteArray>(GalleryItem)> fetch = {},
                 QWidget* parent = nullptr);
    ~MediaGallery() override;

    // The actions of the bar for an item, in order.
    static QList<GalleryAction> actionsFor(const GalleryItem& item, bool secret);

    int index() const { return i_; }
    int count() const { return int(items_.size()); }
    const QList<GalleryItem>& items() const { return items_; }
    bool chrome() const { return chrome_; }
    bool wide() const;
    bool downloading() const { return downloading_; }
    qreal scale() const;
    int turns() const;
    ZoomImageView* view() const { return view_; }
    GalleryPictures* pictures() const { return pictures_; }

    void go(int index);
    void zoomIn();
    void zoomOut();
    void zoomReset();
    void rotate();
    void toggleChrome();
    // Runs one action of the bar ("download", "share", "openwith", "rotate", "copy" here, the
    // others through `run`).
    void trigger(const QString& action);
    void triggerLater(const QString& action);
    QCoro::Task<> act(QString action);
    void copyCaption();
    QCoro::Task<> download();
    QCoro::Task<> share();
    QCoro::Task<> openWith();
    QCoro::Task<QByteArray> bytesOf(int index);
    void closeGallery();

  signals:
    void pageChanged(int index);
    void closed();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void onPage(int index, int direction);
    void showCurrent();
    void prefetch();
    void rebuildChrome();
    void rebuildBar();
    void rebuildFooter();
    void updateZoomControls();
    void layOut();
    void snackText(const QString& text);
    // Asks before a secret file leaves the app; true when the user agreed.
    QCoro::Task<bool> mayHandOver();
    QSize decodeBound() const;
    // Decodes the zoomed-in page at full detail (once per visit of the page).
    QCoro::Task<> sharpen();

    QList<GalleryItem> items_;
    int i_ = 0;
    bool secret_;
    QStringList reactions_;
    GalleryRun run_;
    QHash<qint64, int> turns_;  // quarter turns per message
    bool chrome_ = true;
    bool downloading_ = false;
    bool closing_ = false;
    qint64 sharpened_ = 0;  // the page a sharper picture was made for

    GalleryPictures* pictures_;
    QWidget* stage_;
    ZoomImageView* view_;
    QPointer<QWidget> videoPage_;
    QVariantAnimation* slide_;
    QWidget* bar_;
    QWidget* footer_;
    QToolButton* previous_;
    QToolButton* next_;
    QLabel* sender_ = nullptr;
    QLabel* when_ = nullptr;
    QToolButton* downloadButton_ = nullptr;
    Spinner* downloadSpinner_ = nullptr;
    QScrollArea* caption_ = nullptr;
    QLabel* captionText_ = nullptr;
    QLabel* counter_ = nullptr;
    QLabel* percent_ = nullptr;
    QToolButton* zoomOut_ = nullptr;
    QToolButton* zoomIn_ = nullptr;
    QToolButton* actual_ = nullptr;
    QScrollArea* stripArea_ = nullptr;
    GalleryStrip* strip_ = nullptr;
    QVariantAnimation* stripScroll_ = nullptr;
};

}  // namespace tovio
