#pragma once

#include <QString>
#include <QWidget>

namespace tovio {

class Avatar;

// The other person's avatar on the call screen, with its glowing ring, inside a halo. While the
// call rings the halo pulses with `pulse` running from 0 to 1 over and over: it reaches
// 6 + 10 × pulse pixels beyond the avatar in the accent colour at (1 − pulse) × 0.25 opacity.
// Otherwise it stays 6 pixels wide and invisible. The widget keeps the size of the widest halo,
// so the page does not move while it pulses.
class CallHalo : public QWidget {
    Q_OBJECT

  public:
    explicit CallHalo(QWidget* parent = nullptr);

    void setPerson(const QString& avatarUrl, const QString& name);
    void setRinging(bool ringing);
    void setPulse(qreal pulse);

    bool ringing() const { return ringing_; }
    // The halo as painted now: its width beyond the avatar, and its opacity.
    qreal spacing() const;
    qreal opacity() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Avatar* avatar_;
    bool ringing_ = false;
    qreal pulse_ = 0;
};

}  // namespace tovio
