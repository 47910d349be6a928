#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace tovio {

// The flat bar at the top of a page: an optional back arrow, a left-aligned title (text, or any
// widget such as the logo) and action buttons at its end.
class TitleBar : public QWidget {
    Q_OBJECT

  public:
    explicit TitleBar(QWidget* parent = nullptr);

    void setTitle(const QString& text);
    void setTitleWidget(QWidget* widget);
    // Shows the back arrow, which closes the top page of the navigator.
    void setBackVisible(bool visible);
    void addAction(QWidget* action);
    QToolButton* backButton() const { return back_; }
    QLabel* titleLabel() const { return title_; }

  private:
    QHBoxLayout* row_;
    QToolButton* back_;
    QLabel* title_;
};

}  // namespace tovio
