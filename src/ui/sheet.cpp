/*
 * Asks the user to pick among choices and reports the chosen code through a coroutine. An Overlay
 * covers the whole window with a scrim and holds one panel, laid out either as a bottom sheet of
 * full-width rows or as a centred dialog with a row of buttons. A click on a button, Escape, or a
 * click beside the panel ends it through finish, which completes its result, hides it and deletes
 * it later. showSheet and showDialog build an Overlay over the context's window and wait on its
 * result. showMenu uses a QMenu with its own completer, placed under the anchor and kept inside
 * the window.
 */
#include "ui/sheet.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/button_text.h"
#include "ui/metrics.h"
#include "ui/theme.h"

namespace tovio {

Overlay::Overlay(QWidget* window, Place place, const QString& title, const QString& text,
                 const QList<Choice>& choices)
    : QWidget(window), where_(place), panel_(new QWidget(this)) {
    setObjectName(place == Place::bottom ? QStringLiteral("sheetLayer")
                                         : QStringLiteral("dialogLayer"));
    // The panel names match the #sheet and #dialog rules of the theme's style sheet.
    panel_->setObjectName(place == Place::bottom ? QStringLiteral("sheet")
                                                 : QStringLiteral("dialog"));
    panel_->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(metrics::kSpaceL, metrics::kSpaceL, metrics::kSpaceL,
                               metrics::kSpaceL);
    // Sheet rows touch each other, while a dialog's title, text and button row are spaced by
    // kSpaceM.
    column->setSpacing(place == Place::bottom ? 0 : metrics::kSpaceM);
    if (!title.isEmpty()) {
        auto* heading = new QLabel(title, panel_);
        heading->setProperty("role", "titleMedium");
        heading->setWordWrap(true);
        column->addWidget(heading);
    }
    if (!text.isEmpty()) {
        auto* body = new QLabel(text, panel_);
        body->setWordWrap(true);
        column->addWidget(body);
    }
    // A dialog's buttons sit in a row at its end; a sheet's are its rows.
    QHBoxLayout* buttons = nullptr;
    if (place == Place::centre) {
        buttons = new QHBoxLayout;
        buttons->addStretch();
        column->addLayout(buttons);
    }
    // The first choice not marked danger. With only dangerous choices it stays null, and the first
    // button then gets focus without becoming the default.
    QPushButton* safe = nullptr;
    for (const auto& choice : choices) {
        auto* button = new QPushButton(buttonText(choice.text), panel_);
        button->setObjectName(choice.code);
        button->setAccessibleName(choice.text);
        button->setProperty("kind", place == Place::bottom ? "sheetItem" : "text");
        // Auto-default is off so that focus alone never makes a button answer Enter; only the safe
        // one is set as default below.
        button->setAutoDefault(false);
        if (choice.danger) {
            button->setProperty("tone", "danger");
        } else if (!safe) {
            safe = button;
        }
        // The code is copied into the lambda, so each button reports its own choice.
        connect(button, &QPushButton::clicked, this, [this, code = choice.code] { choose(code); });
        if (place == Place::bottom) {
            column->addWidget(button);
        } else {
            buttons->addWidget(button);
        }
    }
    // The window's resizes reach eventFilter, which lays the overlay out again.
    window->installEventFilter(this);
    layOut();
    show();
    raise();
    if (safe) {
        safe->setDefault(true);
        safe->setFocus();
    } else if (auto* first = panel_->findChild<QPushButton*>()) {
        first->setFocus();
    }
}

Overlay::~Overlay() {
    // A waiter is also released when the overlay is destroyed without a choice, for example
    // together with its window.
    result_.complete(std::nullopt);
}

void Overlay::choose(const QString& code) {
    finish(code);
}

void Overlay::dismiss() {
    finish(std::nullopt);
}

void Overlay::finish(std::optional<QString> code) {
    // Only the first end counts: a click and an Escape in quick succession do not complete twice
    // or delete twice.
    if (result_.done()) {
        return;
    }
    result_.complete(std::move(code));
    hide();
    deleteLater();
}

void Overlay::layOut() {
    auto* window = parentWidget();
    setGeometry(window->rect());
    const int width = std::min(
        window->width(), where_ == Place::bottom ? metrics::kSheetWidth : metrics::kDialogWidth);
    panel_->setFixedWidth(width);
    panel_->adjustSize();
    // The panel never exceeds the window. With a size hint of 900 on a 600-high window the height
    // is 600, and a bottom sheet then starts at y 0.
    const int height = std::min(panel_->sizeHint().height(), window->height());
    const int x = (window->width() - width) / 2;
    const int y =
        where_ == Place::bottom ? window->height() - height : (window->height() - height) / 2;
    panel_->setGeometry(x, y, width, height);
}

bool Overlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        layOut();
    }
    return QWidget::eventFilter(watched, event);
}

void Overlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Overlay::mousePressEvent(QMouseEvent* event) {
    // Both rectangles are in the overlay's coordinates, as the panel is its direct child, so only
    // a press on the scrim dismisses.
    if (!panel_->geometry().contains(event->position().toPoint())) {
        dismiss();
    }
}

void Overlay::paintEvent(QPaintEvent*) {
    // The scrim is painted over the whole window area the overlay covers, dimming the page
    // beneath.
    QPainter(this).fillRect(rect(), currentTheme().scrim);
}

namespace {

QCoro::Task<std::optional<QString>> waitFor(Overlay* overlay) {
    // Taken before suspending, while the overlay still exists.
    auto waiter = overlay->result().wait();
    co_return co_await waiter;
}

}  // namespace

QCoro::Task<std::optional<QString>> showSheet(QWidget* context, const QList<Choice>& choices,
                                              const QString& title) {
    if (!context) {
        co_return std::nullopt;
    }
    // The overlay belongs to the window and no reference is kept here; it deletes itself when it
    // ends.
    auto* overlay = new Overlay(context->window(), Overlay::Place::bottom, title, {}, choices);
    co_return co_await waitFor(overlay);
}

QCoro::Task<std::optional<QString>> showDialog(QWidget* context, const QString& title,
                                               const QString& text, const QList<Choice>& choices) {
    if (!context) {
        co_return std::nullopt;
    }
    auto* overlay = new Overlay(context->window(), Overlay::Place::centre, title, text, choices);
    co_return co_await waitFor(overlay);
}

QCoro::Task<std::optional<QString>> showMenu(QWidget* anchor, const QList<Choice>& choices) {
    if (!anchor) {
        co_return std::nullopt;
    }
    auto* menu = new QMenu(anchor);
    // Once closed the menu deletes itself, which emits destroyed and releases the waiter with
    // none.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    Completer<std::optional<QString>> result;
    for (const auto& choice : choices) {
        auto* action = menu->addAction(buttonText(choice.text));
        action->setObjectName(choice.code);
        // A triggered action completes with its own code.
        QObject::connect(action, &QAction::triggered, menu,
                         [result, code = choice.code]() mutable { result.complete(code); });
    }
    QObject::connect(menu, &QMenu::aboutToHide, menu, [result, menu]() mutable {
        // `triggered` comes after `aboutToHide`: let it complete first.
        QMetaObject::invokeMethod(
            menu, [result]() mutable { result.complete(std::nullopt); }, Qt::QueuedConnection);
    });
    // No context object, so this stays connected until the menu's destruction itself.
    QObject::connect(menu, &QObject::destroyed,
                     [result]() mutable { result.complete(std::nullopt); });
    // Under the anchor with its right edge on the anchor's (menu buttons sit at the right of a
    // bar), and never past the window's sides.
    const QSize size = menu->sizeHint();
    const QWidget* window = anchor->window();
    const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    // In global coordinates: the menu's right edge on the anchor's right edge, its top on the
    // anchor's bottom.
    QPoint at = anchor->mapToGlobal(QPoint(anchor->width() - size.width(), anchor->height()));
    // Take a window at global x 100, 400 wide, and a menu 200 wide: the range is 100 to 300. An
    // anchor at x 120, 40 wide, asks for x -40, which is clamped to 100. The max keeps the upper
    // bound from falling below the lower one when the menu is wider than the window, which pins it
    // to the left edge.
    at.setX(
        std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    menu->popup(at);
    co_return co_await result.wait();
}

}  // namespace tovio
