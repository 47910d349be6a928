/*
 * Keeps a window's pages as a stack shown through a QStackedLayout: the first page is home and
 * every pushed page lies over it. Each page carries a completer that is fulfilled when the page
 * closes, so pushForResult can wait for the value passed to pop. pop, popToFirst and setHome close
 * pages through closeTop. closeTop detaches and deletes the widget, shows the page beneath and
 * only then completes the result.
 */
#include "ui/navigator.h"

#include <QKeyEvent>
#include <QStackedLayout>

namespace tovio {

Navigator::Navigator(QWidget* parent) : QWidget(parent), stack_(new QStackedLayout(this)) {
    stack_->setContentsMargins(0, 0, 0, 0);
}

Navigator::~Navigator() {
    // Whoever still waits for a page learns that it closed.
    for (auto& page : pages_) {
        // Completing with an invalid value releases every waiter of pushForResult when the
        // navigator itself is destroyed.
        page.result.complete({});
    }
}

void Navigator::setHome(QWidget* page) {
    // Pushed pages are closed first, then the old home itself, so the new page becomes the only
    // one.
    popToFirst();
    if (!pages_.empty()) {
        closeTop({});
    }
    pages_.push_back(Page{page, {}});
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
    emit pagesChanged();
}

QWidget* Navigator::home() const {
    return pages_.empty() ? nullptr : pages_.front().widget.data();
}

QWidget* Navigator::top() const {
    return pages_.empty() ? nullptr : pages_.back().widget.data();
}

void Navigator::push(QWidget* page) {
    pages_.push_back(Page{page, {}});
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
    page->setFocus();
    emit pagesChanged();
}

QCoro::Task<QVariant> Navigator::pushForResult(QWidget* page) {
    push(page);
    // The waiter is taken at once, while the back of pages_ is still this page; a later push would
    // change the back.
    auto waiter = pages_.back().result.wait();
    co_return co_await waiter;
}

void Navigator::pop(const QVariant& result) {
    if (!canPop()) {
        return;
    }
    closeTop(result);
    emit pagesChanged();
}

void Navigator::keyPressEvent(QKeyEvent* event) {
    // Only a bare Escape, and never on the first page, so the home page cannot be closed this way.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && canPop()) {
        pop();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Navigator::popToFirst() {
    if (!canPop()) {
        return;
    }
    while (canPop()) {
        closeTop({});
    }
    emit pagesChanged();
}

void Navigator::closeTop(const QVariant& result) {
    // Moved out before pop_back so the completer outlives its slot until it is completed below.
    Page page = std::move(pages_.back());
    pages_.pop_back();
    if (page.widget) {
        stack_->removeWidget(page.widget);
        // Detached at once, so the page's pending work sees that it left the window.
        page.widget->setParent(nullptr);
        page.widget->deleteLater();
    }
    // The widget may already be gone, as the guarded pointer shows, so the page beneath is made
    // current only if it still exists.
    if (!pages_.empty() && pages_.back().widget) {
        stack_->setCurrentWidget(pages_.back().widget);
    }
    // Completed last, so whatever runs on the completion finds the page beneath already current.
    page.result.complete(result);
}

bool Navigator::shows(const QWidget* widget) {
    return widget && of(widget);
}

Navigator* Navigator::of(const QWidget* widget) {
    // Walks up the parent chain. A popped page has no parent any more, so neither it nor its
    // children find a navigator.
    for (auto* w = widget; w; w = w->parentWidget()) {
        if (auto* nav = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) {
            return nav;
        }
    }
    return nullptr;
}

}  // namespace tovio
