#pragma once

#include <QFrame>
#include <functional>

namespace tovio {

// A notice at the bottom of the window that stays until its action is pressed or it is
// closed: the update's "Restart now" offer. Within the placements host it sits above the
// bottom strip, over the page.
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
    // Where the bar may show: the page's area of the placements host, else all of the parent.
    QRect area() const;
    void place();
};

}  // namespace tovio
