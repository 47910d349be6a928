/*
 * Gives pages shared access to process-wide services, to the current chat store with its open-chat
 * action, and to two ways of reporting to the user: a timed notice at the bottom of a window, and
 * the handling of failed server calls. ChatScope holds the store through a guarded pointer with
 * the action beside it. ChatNav::of hands out that action only while both are set and the asking
 * widget is still inside a Navigator. Failures flow from succeedsOrShowsError into showApiError,
 * which either ends the session or shows a translated notice through snack.
 */
#include "ui/nav.h"

#include <QLabel>
#include <QTimer>

#include "api/api.h"
#include "i18n/i18n.h"
#include "store/chat_store.h"
#include "store/session.h"
#include "ui/metrics.h"
#include "ui/navigator.h"
#include "ui/services.h"

namespace tovio {

// A function-local static: one instance for the process, built on the first call and shared by
// every caller.
AppServices& services() {
    static AppServices shared;
    return shared;
}

ChatStore* ChatScope::store() const {
    return store_.data();
}

void ChatScope::attach(ChatStore* store, OpenChatFn open) {
    store_ = store;
    open_ = std::move(open);
    emit changed();
}

void ChatScope::detachQuietly(ChatStore* store) {
    // A detach from a store that is no longer attached, or a second detach, leaves the scope as it
    // is.
    if (store_ != store) {
        return;
    }
    store_ = nullptr;
    open_ = nullptr;
    // Queued, so listeners run later from the event loop and not in the middle of the teardown
    // that called this.
    QMetaObject::invokeMethod(this, &ChatScope::changed, Qt::QueuedConnection);
}

OpenChatFn ChatNav::of(const QWidget* context) {
    auto* scope = services().scope;
    // All four checks must pass. A destroyed store reads as null through the guarded pointer, and
    // a context that has left every Navigator gets an empty function.
    if (!scope || !scope->store() || !scope->open() || !Navigator::shows(context)) {
        return {};
    }
    return scope->open();
}

void openChat(QWidget* context, qint64 chatId) {
    if (auto open = ChatNav::of(context)) {
        open(context, chatId);
    }
}

namespace {

constexpr int kSnackMs = 4000;

// The bottom notice: one at a time per window, floating above the pages.
class Snack : public QLabel {
  public:
    explicit Snack(QWidget* window) : QLabel(window) {
        setObjectName(QStringLiteral("snack"));
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        setAttribute(Qt::WA_StyledBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &QWidget::hide);
        window->installEventFilter(this);
    }

    void showText(const QString& text) {
        setText(text);
        setAccessibleName(text);
        place();
        show();
        raise();
        // Restarting the single-shot timer gives each new text the full kSnackMs before the notice
        // hides.
        timer_.start(kSnackMs);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only while shown; a hidden notice is placed again when its next text arrives.
        if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
            place();
        }
        return QLabel::eventFilter(watched, event);
    }

  private:
    void place() {
        auto* window = parentWidget();
        // For a window width W the notice is W minus kSpaceL on each side, capped at kSheetWidth
        // and raised to kNoticeMinWidth on narrow windows. It is centred and sits kSpaceXl above
        // the bottom edge.
        const int width = std::min(window->width() - 2 * metrics::kSpaceL, metrics::kSheetWidth);
        setFixedWidth(std::max(width, metrics::kNoticeMinWidth));
        // The style's padding counts: before the first show it is not applied yet.
        ensurePolished();
        const int height = heightForWidth(this->width());
        setGeometry((window->width() - this->width()) / 2,
                    window->height() - height - metrics::kSpaceXl, this->width(), height);
    }

    QTimer timer_;
};

}  // namespace

void snack(QWidget* context, const QString& text) {
    if (!Navigator::shows(context)) {
        return;
    }
    auto* window = context->window();
    auto* existing =
        window->findChild<QLabel*>(QStringLiteral("snack"), Qt::FindDirectChildrenOnly);
    // One notice per window: a direct child named "snack" is reused, so a second call replaces the
    // text and restarts the timer instead of stacking notices.
    auto* notice = existing ? static_cast<Snack*>(existing) : new Snack(window);
    notice->showText(text);
}

QCoro::Task<> showApiError(QPointer<QWidget> context, std::exception_ptr error) {
    QString text;
    bool expired = false;
    try {
        // Rethrowing is how the type inside an exception_ptr is learned; any type other than
        // ApiException falls to the network message.
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        expired = e.status == 401;
        text = e.message;
    } catch (...) {
        text = QString::fromUtf8(kNetworkErrorText);
    }
    if (expired) {
        if (auto* session = services().session) {
            session->expired();
        }
        co_return;
    }
    if (context) {
        snack(context, t(text));
    }
}

QCoro::Task<bool> succeedsOrShowsError(QPointer<QWidget> context, QCoro::Task<> work) {
    // co_await is not allowed inside a catch handler, so the exception is kept and reported after
    // the try block.
    std::exception_ptr failure;
    try {
        co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return true;
    }
    co_await showApiError(context, failure);
    co_return false;
}

}  // namespace tovio
