#pragma once

#include <QAbstractButton>
#include <optional>

#include "ui/theme.h"

namespace tovio {

// The pictures of the call controls.
enum class CallIcon { hangUp, phone, videoCamera, mic, micOff, camera, cameraOff };

// A call control: an icon in a circle with a short label under it. The circle takes the fill
// it is given (accept green, end red), else white while the button is on and a faint
// translucent white while it is off; the icon is dark on white and white otherwise.
class CallRoundButton : public QAbstractButton {
    Q_OBJECT

  public:
    CallRoundButton(int diameter, QWidget* parent = nullptr);

    void setIcon(CallIcon icon);
    CallIcon callIcon() const { return icon_; }
    // A fixed fill (accept, decline and end); none gives the on/off look.
    void setFill(std::optional<ColourRole> fill);
    void setOn(bool on);
    bool on() const { return on_; }
    // The label under the circle, also the button's accessible name.
    void setLabel(const QString& label);
    QString label() const { return text(); }
    int diameter() const { return diameter_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int diameter_;
    CallIcon icon_ = CallIcon::phone;
    std::optional<ColourRole> fill_;
    bool on_ = false;
};

// Paints `icon` into `rect` in `colour`.
void paintCallIcon(QPainter& painter, CallIcon icon, const QRectF& rect, const QColor& colour);

}  // namespace tovio
