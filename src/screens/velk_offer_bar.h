#pragma once

#include <QFrame>
#include <functional>

namespace tovio {

// A notice at the bottom of the window that stays until its action is pressed or it is
// closed: the update's "Restart now" offer.
class VelkOfferBar : public QFrame {
    Q_OBJECT

  public:
    // Replaces an offer already shown in `window`.
    static VelkOfferBar* show(QWidget* window, const QString& text, const QString& action,
                              std::function<void()> run);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit VelkOfferBar(QWidget* window);
    void place();
};

}  // namespace tovio
