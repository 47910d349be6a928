#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace tovio {

// The picture of a secret-chat image message, shown from its opened bytes: the loader (which
// fetches the sealed file and opens it on this device) runs once, when the widget is first
// shown, and nothing of it is written anywhere. A spinner while it loads, a lock when it could
// not be opened (not retried), a broken-picture icon when the bytes are not a picture; the
// picture covers the widget.
class SecretImage : public QWidget {
    Q_OBJECT

  public:
    using Loader = std::function<QCoro::Task<QByteArray>()>;
    enum class State { idle, loading, locked, broken, ready };

    explicit SecretImage(Loader loader, QWidget* parent = nullptr);

    State state() const { return state_; }
    const QImage& image() const { return image_; }
    QSize sizeHint() const override;

  signals:
    void stateChanged(SecretImage::State state);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QCoro::Task<> load();
    void settle(State state);

    Loader loader_;
    State state_ = State::idle;
    QImage image_;
    int spin_ = 0;
    QTimer spinner_;
};

}  // namespace tovio
