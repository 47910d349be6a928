#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <vector>

#include "ui/completer.h"

class QStackedLayout;

namespace tovio {

// The page stack of the window: the first page and every page pushed over it.
// Pages are owned by the navigator; a popped page is deleted later from the event loop.
class Navigator : public QWidget {
    Q_OBJECT

  public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // Replaces the first page (and closes every pushed page).
    void setHome(QWidget* page);
    QWidget* home() const;

    void push(QWidget* page);
    // Pushes `page` and waits until it is closed: the value given to `pop`, or an invalid
    // value when it was closed some other way.
    QCoro::Task<QVariant> pushForResult(QWidget* page);
    bool canPop() const { return pages_.size() > 1; }
    // Closes the top page with `result`; nothing happens on the first page.
    void pop(const QVariant& result = {});
    // Closes every pushed page.
    void popToFirst();

    QWidget* top() const;
    int depth() const { return static_cast<int>(pages_.size()); }

    // The navigator that shows `widget`, or none.
    static Navigator* of(const QWidget* widget);
    // Whether `widget` still exists and is part of a window's pages: what every screen checks
    // after a wait before it touches its state.
    static bool shows(const QWidget* widget);

  signals:
    void pagesChanged();

  protected:
    // Escape that no page used closes the top page, as its back button does.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    struct Page {
        QPointer<QWidget> widget;
        Completer<QVariant> result;
    };
    void closeTop(const QVariant& result);

    QStackedLayout* stack_;
    std::vector<Page> pages_;
};

}  // namespace tovio
