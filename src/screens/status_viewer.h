#pragma once

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "api/models.h"

class QLabel;
class QToolButton;
class QVariantAnimation;

namespace tovio {

class Avatar;
class MediaPlayer;

// A full-window page that plays one person's updates one after another, each for five seconds
// under a progress segment. A tap on the left third goes back, elsewhere forward (the arrow keys
// too); holding the mouse (or Space) pauses. Others' updates are reported seen as they show; for
// one's own the page offers the viewers and deleting. A video update plays while it shows (its
// segment then lasts as long as the video, at least five seconds); one that cannot be played
// shows a video-camera stand-in.
class StatusViewer : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kItemMs = 5000;
    // A press shorter than this is a tap; longer is a hold.
    static constexpr int kTapMs = 250;

    // Shorter items for tests that watch the viewer advance on its own.
    static void setItemMsForTests(int ms);

    StatusViewer(StatusGroup group, bool mine, QWidget* parent = nullptr);
    ~StatusViewer() override;

    const StatusGroup& group() const { return group_; }
    bool mine() const { return mine_; }
    int index() const { return i_; }
    qreal progress() const;
    bool paused() const;
    // The number of seen reports sent so far.
    int reports() const { return reports_; }
    // The player of the video shown, if any.
    MediaPlayer* player() const { return player_.get(); }

    void next();
    void prev();
    void pause();
    void resume();
    QCoro::Task<> viewers();
    QCoro::Task<> deleteCurrent();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

  private:
    void showItem(int index);
    void close();
    void playVideo(const QString& mediaUrl);
    void retranslate();
    QCoro::Task<> report(qint64 id);

    StatusGroup group_;
    bool mine_;
    int i_ = 0;
    int reports_ = 0;
    QVariantAnimation* bar_ = nullptr;
    QElapsedTimer pressed_;
    bool closing_ = false;

    QToolButton* back_ = nullptr;
    Avatar* avatar_ = nullptr;
    QLabel* title_ = nullptr;
    QToolButton* delete_ = nullptr;
    QToolButton* views_ = nullptr;
    QLabel* caption_ = nullptr;
    std::unique_ptr<MediaPlayer> player_;  // the video shown, while it is one
};

}  // namespace tovio
