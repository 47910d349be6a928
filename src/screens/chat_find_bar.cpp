/*
 * Runs in-chat text search as a card that floats over the top of the message list. Typing searches
 * the loaded bubbles at once and, after a pause, asks the server for matches that are not loaded
 * yet. Both sets merge into one list sorted by descending id. A generation counter drops server
 * answers that arrive after the text changed or the bar closed. Arrows and Enter move through the
 * list; a match missing from the model makes goTo load older store pages until it appears, and
 * reveal then scrolls to it. mark feeds the bubble marks to the delegate whenever the query, the
 * current match or visibility changes.
 */
#include "screens/chat_find_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>

#include "api/chat_service.h"
#include "i18n/i18n.h"
#include "screens/bubble_delegate.h"
#include "screens/chat_context.h"
#include "screens/chat_screen.h"
#include "screens/composer.h"
#include "screens/input_bar.h"
#include "screens/message_list_model.h"
#include "screens/message_list_view.h"
#include "store/chat_store.h"
#include "ui/metrics.h"
#include "ui/nav.h"
#include "ui/services.h"
#include "ui/theme.h"
#include "widgets/chat_icons.h"
#include "widgets/icons.h"

namespace tovio {

using namespace Qt::StringLiterals;

namespace {

// Empty until setSearchForTests fills it. While set, it replaces the service in searchServer and
// lets a search run even with no service. As a function-local static it is shared by every bar and
// stays set until it is replaced.
ChatFindBar::SearchFn& searchOverride() {
    static ChatFindBar::SearchFn search;
    return search;
}

// TabFocus keeps these buttons from taking focus on a click, so pressing one leaves the cursor in
// the field.
QToolButton* barButton(const char* name) {
    auto* button = new QToolButton;
    button->setObjectName(QLatin1String(name));
    button->setProperty("kind", "icon");
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

}  // namespace

void ChatFindBar::setSearchForTests(SearchFn search) {
    searchOverride() = std::move(search);
}

// Looks for the bar as a direct child of the list, which is where the constructor parents it. open
// relies on this to reuse a bar instead of making a second one. A null screen gives null.
ChatFindBar* ChatFindBar::of(const ChatScreen* screen) {
    return screen ? screen->list()->findChild<ChatFindBar*>(QString(), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

// selectAll lets the next keystroke replace the previous query. mark runs after show because it
// only passes the query to the delegate while the bar is visible, so reopening brings the old
// marks back.
ChatFindBar* ChatFindBar::open(ChatScreen* screen) {
    if (!screen) {
        return nullptr;
    }
    ChatFindBar* bar = of(screen);
    if (!bar) {
        bar = new ChatFindBar(screen);
    }
    bar->place();
    bar->show();
    bar->raise();
    bar->field_->setFocus(Qt::ShortcutFocusReason);
    bar->field_->selectAll();
    bar->mark();
    return bar;
}

// The bar is parented to the list widget rather than placed in a layout, so it floats over the
// messages and place sets its geometry by hand.
ChatFindBar::ChatFindBar(ChatScreen* screen)
    : QWidget(screen->list()),
      screen_(screen),
      field_(new QLineEdit),
      count_(new QLabel),
      previous_(barButton("findPrevious")),
      next_(barButton("findNext")),
      close_(barButton("findClose")) {
    setObjectName(u"chatFindBar"_s);
    setProperty("kind", "card");
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(metrics::kSpaceS, metrics::kSpaceXs, metrics::kSpaceXs,
                            metrics::kSpaceXs);
    row->setSpacing(metrics::kSpaceXs);
    field_->setObjectName(u"findField"_s);
    field_->setClearButtonEnabled(true);
    field_->setMaxLength(200);
    field_->addAction(makeIcon(Icon::search, &HudTheme::muted), QLineEdit::LeadingPosition);
    field_->installEventFilter(this);
    row->addWidget(field_, 1);
    count_->setObjectName(u"findCount"_s);
    count_->setProperty("role", "muted");
    row->addWidget(count_);
    // Newer matches are up the list, older ones down in time: the arrows point where they go.
    previous_->setArrowType(Qt::DownArrow);
    next_->setArrowType(Qt::UpArrow);
    close_->setIcon(makeChatIcon(ChatIcon::close, &HudTheme::muted));
    close_->setIconSize(QSize(metrics::kIconSmall, metrics::kIconSmall));
    row->addWidget(next_);
    row->addWidget(previous_);
    row->addWidget(close_);
    connect(previous_, &QToolButton::clicked, this, &ChatFindBar::previous);
    connect(next_, &QToolButton::clicked, this, &ChatFindBar::next);
    connect(close_, &QToolButton::clicked, this, &ChatFindBar::close);

    // Each timeout bumps generation_ before searching, which gives that request its own number.
    // Any later text change or close bumps it again, so that request's answer is ignored.
    debounce_.setSingleShot(true);
    debounce_.setInterval(kSearchDelayMs);
    connect(&debounce_, &QTimer::timeout, this, [this] { searchServer(query_, ++generation_); });
    connect(field_, &QLineEdit::textChanged, this, &ChatFindBar::onTextChanged);
    // Without a store, matches are recomputed only when the text changes.
    if (ChatStore* store = screen->context().store()) {
        // After the screen's own rebuild, which was connected first.
        connect(store, &ChatStore::changed, this, &ChatFindBar::refresh);
    }
    // Watching the list lets eventFilter re-place the bar whenever the list is resized.
    screen->list()->installEventFilter(this);
    connect(&appLang(), &AppLang::changed, this, &ChatFindBar::retranslate);
    retranslate();
}

void ChatFindBar::retranslate() {
    field_->setPlaceholderText(t(u"Find in chat"_s));
    field_->setAccessibleName(field_->placeholderText());
    previous_->setToolTip(t(u"Previous"_s));
    previous_->setAccessibleName(previous_->toolTip());
    next_->setToolTip(t(u"Next"_s));
    next_->setAccessibleName(next_->toolTip());
    close_->setToolTip(t(u"Close"_s));
    close_->setAccessibleName(close_->toolTip());
    showCount();
}

void ChatFindBar::place() {
    auto* list = parentWidget();
    const int margin = metrics::kSpaceS;
    const int scrollBar = screen_ ? screen_->list()->verticalScrollBar()->width() : 0;
    // The bar spans the list minus a margin on each side and the vertical scroll bar, so it never
    // covers the bar. For example, a 600-pixel list with a margin of 8 and a 12-pixel bar gives
    // 600 − 16 − 12 = 572. max(0, …) keeps a very narrow list from giving a negative width.
    const int width = std::max(0, list->width() - 2 * margin - scrollBar);
    resize(width, sizeHint().height());
    move(margin, margin);
}

bool ChatFindBar::eventFilter(QObject* watched, QEvent* event) {
    // Resize events are only observed, not consumed, so the list still handles them.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    // Keys reach this filter before the line edit sees them; returning true keeps Escape and Enter
    // away from it.
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier) {
                previous();
            } else {
                next();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Server matches of the old text are dropped from older_ and a pending debounce is cancelled, so
// nothing of the previous query survives.
void ChatFindBar::onTextChanged() {
    query_ = field_->text().trimmed();
    older_.clear();
    debounce_.stop();
    ++generation_;  // an answer still on its way is for another text
    // A new text starts at its newest match.
    matches_.clear();
    // current_ is set to -1 before refresh so that currentId returns 0 instead of indexing the
    // emptied list. Because of that, refresh keeps no old match.
    current_ = -1;
    refresh();
    // Unlike a store refresh, a new text selects the first (newest) match and scrolls to it.
    if (!matches_.isEmpty()) {
        current_ = 0;
    }
    mark();
    showCount();
    if (current_ >= 0) {
        reveal(matches_[current_]);
    }
    // The server is never asked in secret chats or for a single character after trimming. A
    // two-letter query is the shortest one sent, and it goes kSearchDelayMs after the last
    // keystroke.
    const bool searchable = screen_ && !screen_->context().secret();
    if (searchable && query_.size() > 1) {
        debounce_.start();
    }
}

void ChatFindBar::refresh() {
    if (!screen_) {
        return;
    }
    // Rebuilds the loaded matches from the model. setMatches then adds the server matches back and
    // keeps the current match by id, so rows inserted or removed by a store change do not move the
    // selection to another message.
    QList<qint64> ids;
    if (!query_.isEmpty()) {
        // What the list shows, newest first: expired and deleted messages are not found.
        const MessageListModel* model = screen_->model();
        // The rows are walked from last to first. Only bubble rows whose message exists, is not
        // deleted and contains the query (ignoring case) count.
        for (int i = model->rowCount() - 1; i >= 0; --i) {
            if (model->row(i).kind != MessageRow::Kind::bubble) {
                continue;
            }
            const Message* m = model->message(i);
            if (m && !m->deleted && m->text.contains(query_, Qt::CaseInsensitive)) {
                ids.append(m->id);
            }
        }
    }
    setMatches(std::move(ids), currentId());
}

void ChatFindBar::setMatches(QList<qint64> ids, qint64 keep) {
    // A server match is added only if the loaded scan did not already find it, so a match that has
    // since been loaded appears once.
    for (qint64 id : std::as_const(older_)) {
        if (!ids.contains(id)) {
            ids.append(id);
        }
    }
    // Sorting by descending id merges loaded and server matches into one sequence. For example,
    // list ids [30, 12] and older_ {12, 5} give [30, 12, 5].
    std::sort(ids.begin(), ids.end(), std::greater<>());
    matches_ = std::move(ids);
    // keep 0 means nothing was selected. If the kept id is no longer a match, indexOf returns -1
    // and nothing is selected. In the example above, keeping 12 gives current_ 1.
    current_ = keep != 0 ? int(matches_.indexOf(keep)) : -1;
    mark();
    showCount();
}

void ChatFindBar::showCount() {
    // While loading, only the label changes. The buttons keep their state, and next/previous
    // return early anyway.
    if (loading_) {
        count_->setText(t(u"Loading"_s) + u"…"_s);
        return;
    }
    // With no selection, current_ is -1 and the label reads "0 of N".
    count_->setText(t(u"{n} of {total}"_s)
                        .replace(u"{n}"_s, QString::number(current_ + 1))
                        .replace(u"{total}"_s, QString::number(matches_.size())));
    // An arrow also stays enabled while the current match is not loaded, so pressing it retries
    // loading that match.
    previous_->setEnabled(current_ > 0 || waiting());
    next_->setEnabled(current_ + 1 < matches_.size() || waiting());
}

void ChatFindBar::mark() {
    if (!screen_) {
        return;
    }
    // An empty query tells the delegate to clear its marks, which is how a hidden bar removes
    // them. Updating the viewport repaints the change at once.
    screen_->delegate()->setFound(isVisible() ? query_ : QString(), currentId());
    screen_->list()->viewport()->update();
}

// query is taken by value so it lives in the coroutine frame. self and chatId are captured before
// the await because the bar or the screen may change or disappear while it runs.
QCoro::Task<> ChatFindBar::searchServer(QString query, int generation) {
    QPointer<ChatFindBar> self(this);
    ChatService* service = screen_ ? screen_->context().service() : nullptr;
    const qint64 chatId = screen_ ? screen_->chatId() : 0;
    // Nothing is counted when there is neither a service nor an override.
    if (!service && !searchOverride()) {
        co_return;
    }
    ++searches_;
    QList<Message> found;
    try {
        if (searchOverride()) {
            found = co_await searchOverride()(query);
        } else {
            found = co_await service->search(query);
        }
    } catch (...) {
        co_return;  // the loaded matches stay; a failed search says nothing
    }
    // The answer is dropped if the bar was destroyed, the text changed or the bar closed since
    // this search started (the generation no longer matches), or the chat is no longer shown.
    if (!self || generation != generation_ || !screen_ || !screen_->context().shown()) {
        co_return;
    }
    // The server searches every chat: only this one's messages count here.
    for (const Message& m : std::as_const(found)) {
        // Messages already in the model are left to refresh's own text scan; only unloaded ones go
        // into older_.
        if (m.chatId == chatId && !m.deleted && screen_->model()->rowOf(m.id) < 0) {
            older_.insert(m.id);
        }
    }
    const qint64 keep = currentId();
    refresh();
    // A server match selects the newest entry only when nothing was selected before, and reveal is
    // not called, so the list does not scroll.
    if (keep == 0 && current_ < 0 && !matches_.isEmpty()) {
        current_ = 0;
        mark();
        showCount();
    }
}

bool ChatFindBar::waiting() const {
    return current_ >= 0 && screen_ && screen_->model()->rowOf(currentId()) < 0;
}

// Ignored while pages are loading, so only one page-loading goTo runs at a time.
void ChatFindBar::next() {
    if (loading_) {
        return;
    }
    // A match the server found first is gone to before the ones after it.
    if (waiting()) {
        goTo(current_);
    } else if (current_ + 1 < matches_.size()) {
        goTo(current_ + 1);
    }
}

void ChatFindBar::previous() {
    if (loading_) {
        return;
    }
    // Same rule as next: an unloaded current match is retried before moving forward in time.
    if (waiting()) {
        goTo(current_);
    } else if (current_ > 0) {
        goTo(current_ - 1);
    }
}

// current_, the marks and the counter update before any loading so the target shows at once. id is
// copied because refresh, run by store changes during loading, can rebuild and reorder matches_.
QCoro::Task<> ChatFindBar::goTo(int index) {
    current_ = index;
    const qint64 id = matches_[index];
    mark();
    showCount();
    if (reveal(id)) {
        co_return;
    }
    // An older match: load pages until it is in the list.
    QPointer<ChatFindBar> self(this);
    ChatStore* store = screen_ ? screen_->context().store() : nullptr;
    if (!store) {
        co_return;
    }
    // The store is watched through a QPointer because it may be destroyed across the awaits.
    QPointer<ChatStore> keptStore(store);
    const qint64 chatId = screen_->chatId();
    loading_ = true;
    showCount();
    // At most kMaxOlderPages pages are loaded. The loop also stops when the store reports no more
    // history (an unknown answer counts as none) or as soon as the target row is in the model.
    for (int page = 0; page < kMaxOlderPages; ++page) {
        if (!keptStore || !keptStore->hasMore(chatId).value_or(false)) {
            break;
        }
        co_await keptStore->loadOlder(chatId);
        if (!self || !screen_) {
            co_return;
        }
        if (screen_->model()->rowOf(id) >= 0) {
            break;
        }
    }
    // refresh after loading lets the text scan find the now-loaded match and re-selects it by id.
    // If it still cannot be revealed, a snack tells the user.
    loading_ = false;
    refresh();
    showCount();
    if (!reveal(id)) {
        snack(this, t(u"This message could not be loaded."_s));
    }
}

bool ChatFindBar::reveal(qint64 id) {
    if (!screen_) {
        return false;
    }
    const int row = screen_->model()->rowOf(id);
    if (row < 0) {
        return false;
    }
    MessageListView* list = screen_->list();
    // Forcing the layout first gives scrollTo current row geometry, including rows just inserted
    // by loading older pages.
    list->doItemsLayout();
    list->scrollTo(screen_->model()->index(row), QAbstractItemView::PositionAtCenter);
    screen_->jumpTo(id);
    return true;
}

void ChatFindBar::close() {
    // Stopping the timer and bumping the generation discard any search that is pending or in
    // flight. hide comes before mark so that mark sees the bar hidden and clears the marks. The
    // query and matches stay for the next open.
    debounce_.stop();
    ++generation_;
    hide();
    mark();
    if (screen_) {
        screen_->composer()->bar()->field()->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace tovio
