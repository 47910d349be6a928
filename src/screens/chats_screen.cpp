/*
 * The chats tab. A stacked layout shows a spinner, a retry state or the content, depending on
 * whether the store has loaded or failed. Each store change, language change and edit of the
 * search field rebuilds the rows from the store's chats into the list model. A query of two or
 * more characters also starts a delayed message search; its answer appears as button rows above
 * the list, and a generation counter drops answers that come after the query has moved on. A long
 * press, a right click or the menu key on a row opens an options sheet, whose choice becomes a
 * service call followed by a store sync.
 */
#include "screens/chats_screen.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "api/chat_service.h"
#include "i18n/i18n.h"
#include "screens/chat_list_model.h"
#include "screens/chat_row_delegate.h"
#include "store/chat_store.h"
#include "ui/metrics.h"
#include "ui/nav.h"
#include "ui/navigator.h"
#include "ui/services.h"
#include "ui/sheet.h"
#include "ui/theme.h"
#include "utils/chat_format.h"
#include "utils/ordered_json.h"
#include "widgets/common.h"
#include "widgets/icons.h"
#include "widgets/image_cache.h"

namespace tovio {

namespace {

// The list of chats: a press held for half a second, a right click or the menu key open the
// options of the row.
class ChatListView : public QListView {
  public:
    // Called with the id of the row whose options were asked for; while it is empty, nothing
    // happens.
    std::function<void(qint64)> onOptions;

    ChatListView() {
        // Room under the last row, so the floating button never covers it.
        setViewportMargins(0, 0, 0, 84);
        // Fires once, 500 ms after a left press on a row. It marks the press as held, so the
        // release that follows is not taken as a click.
        hold_.setSingleShot(true);
        hold_.setInterval(500);
        connect(&hold_, &QTimer::timeout, this, [this] {
            held_ = true;
            emitOptions(pressed_);
        });
    }

  protected:
    // The base class still gets every press, so current row and hover keep working; only a left
    // press on a row arms the hold timer.
    void mousePressEvent(QMouseEvent* event) override {
        held_ = false;
        pressed_ = indexAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && pressed_.isValid()) {
            hold_.start();
        }
        QListView::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Releasing before the 500 ms are up cancels the hold, and the press becomes an ordinary
        // click.
        hold_.stop();
        if (held_) {
            // A long press is not also a tap.
            held_ = false;
            event->accept();
            return;
        }
        QListView::mouseReleaseEvent(event);
    }
    // A right click uses the row under the pointer and the menu key uses the current row. The hold
    // is stopped so a press turned right click does not also open the options when the timer
    // fires.
    void contextMenuEvent(QContextMenuEvent* event) override {
        hold_.stop();
        const QModelIndex index =
            event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
        emitOptions(index);
    }

  private:
    void emitOptions(const QModelIndex& index) {
        if (index.isValid() && onOptions) {
            onOptions(index.data(ChatListModel::IdRole).toLongLong());
        }
    }

    QTimer hold_;
    // If the model drops this index before the hold ends, emitOptions finds it invalid and does
    // nothing.
    QPersistentModelIndex pressed_;
    bool held_ = false;
};

// A JSON body with one key, e.g. flag("muted", true) gives {"muted": true}; act sends it as the
// chat's settings change.
OrderedJson flag(const char* key, bool value) {
    OrderedJson body;
    body.add(QLatin1String(key), value);
    return body;
}

}  // namespace

// The three pages are added as loading, failed, content; rebuild picks one of them. The
// retranslate call at the end runs rebuild, so the right page shows from the start.
ChatsScreen::ChatsScreen(ChatStore* store, QWidget* parent)
    : QWidget(parent),
      store_(store),
      states_(new QStackedLayout(this)),
      loading_(centredSpinner()),
      failed_(new EmptyState(Icon::noNetwork, QString(), QStringLiteral("Try again"))),
      content_(new QWidget),
      query_(new QLineEdit),
      resultsBlock_(new QWidget),
      resultsColumn_(new QVBoxLayout(resultsBlock_)),
      archiveRow_(new QPushButton),
      empty_(new EmptyState(Icon::bubble, QString())),
      list_(new ChatListView),
      model_(new ChatListModel(this)),
      delegate_(new ChatRowDelegate(this)) {
    setObjectName(QStringLiteral("chatsScreen"));
    states_->addWidget(loading_);
    states_->addWidget(failed_);
    states_->addWidget(content_);
    failed_->setObjectName(QStringLiteral("loadError"));
    // Only asks the store to reload; the store's changed signal then runs rebuild, which leaves
    // the error page once loading works.
    connect(failed_, &EmptyState::actionTriggered, this, [this] { store_->refresh(); });

    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, metrics::kSpaceS, 0, 0);
    column->setSpacing(metrics::kSpaceXs);
    query_->setObjectName(QStringLiteral("search"));
    query_->setClearButtonEnabled(true);
    // Lets eventFilter turn Escape into clearing the query.
    query_->installEventFilter(this);
    query_->addAction(makeIcon(Icon::search, &HudTheme::muted), QLineEdit::LeadingPosition);
    // A chat's picture arrived: repaint the rows that show it.
    connect(&ImageCache::instance(), &ImageCache::loaded, this, [this](const QString& key) {
        // Checks every row, since several chats may share one picture key, and repaints only the
        // matching rows.
        for (int i = 0; i < model_->rowCount(); ++i) {
            if (model_->row(i).avatar == key) {
                list_->update(model_->index(i));
            }
        }
    });
    auto* searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(metrics::kSpaceM, 0, metrics::kSpaceM, metrics::kSpaceXs);
    searchRow->addWidget(query_);
    column->addLayout(searchRow);
    resultsColumn_->setContentsMargins(0, 0, 0, 0);
    resultsColumn_->setSpacing(0);
    resultsBlock_->hide();
    column->addWidget(resultsBlock_);
    archiveRow_->setObjectName(QStringLiteral("archiveRow"));
    archiveRow_->setProperty("kind", "row");
    archiveRow_->setIconSize(QSize(metrics::kIconSize, metrics::kIconSize));
    connect(archiveRow_, &QPushButton::clicked, this, [this] { setShowArchived(!showArchived_); });
    column->addWidget(archiveRow_);
    empty_->setObjectName(QStringLiteral("emptyChats"));
    column->addWidget(empty_, 1);

    list_->setObjectName(QStringLiteral("chatList"));
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    list_->setUniformItemSizes(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(false);
    list_->viewport()->setAttribute(Qt::WA_Hover);  // rows light up under the pointer
    list_->setSpacing(0);
    // list_ is declared as a QListView but built as a ChatListView in the initializer list, so the
    // cast reaches its onOptions.
    static_cast<ChatListView*>(list_)->onOptions = [this](qint64 id) { options(id); };
    // A long press never reaches this, because ChatListView swallows the release that ends it.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        openChat(this, index.data(ChatListModel::IdRole).toLongLong());
    });
    // activated covers the keyboard (Enter) and the platform's activation gesture, so rows open
    // without a mouse too.
    connect(list_, &QListView::activated, this, [this](const QModelIndex& index) {
        openChat(this, index.data(ChatListModel::IdRole).toLongLong());
    });
    column->addWidget(list_, 1);

    // The desktop's pull-down: F5 (or Ctrl+R) reloads the whole list.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_F5), QKeySequence(QKeySequence::Refresh),
                                     QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto* reload = new QShortcut(keys, this);
        // The keys work only while focus is inside this screen, so they do not fire from other
        // pages.
        reload->setContext(Qt::WidgetWithChildrenShortcut);
        connect(reload, &QShortcut::activated, this, [this] { store_->refresh(); });
    }

    debounce_.setSingleShot(true);
    debounce_.setInterval(kSearchDelayMs);
    // Each timeout takes a fresh generation, so an answer to an older query is thrown away when it
    // arrives.
    connect(&debounce_, &QTimer::timeout, this,
            [this] { search(query_->text().trimmed(), ++searchGeneration_); });
    connect(query_, &QLineEdit::textChanged, this, &ChatsScreen::onQueryChanged);
    connect(store_, &ChatStore::changed, this, &ChatsScreen::rebuild);
    connect(&appLang(), &AppLang::changed, this, &ChatsScreen::retranslate);
    retranslate();
}

// Ends with rebuild and showResults because rows, the archive row and the result headings all
// carry translated texts.
void ChatsScreen::retranslate() {
    query_->setPlaceholderText(t(QStringLiteral("Search chats and messages")));
    query_->setAccessibleName(t(QStringLiteral("Search chats and messages")));
    failed_->button()->setText(t(QStringLiteral("Try again")));
    failed_->button()->setAccessibleName(t(QStringLiteral("Try again")));
    list_->setAccessibleName(t(QStringLiteral("Chats")));
    rebuild();
    showResults();
}

void ChatsScreen::setSelected(std::optional<qint64> chatId) {
    selected_ = chatId;
    // No model data changes, so the viewport is repainted by hand for the delegate to draw the new
    // mark.
    delegate_->setSelected(chatId);
    list_->viewport()->update();
}

void ChatsScreen::setShowArchived(bool archived) {
    showArchived_ = archived;
    rebuild();
}

void ChatsScreen::rebuild() {
    // Before the first load an error wins over the spinner; its text goes through t() like the
    // other strings.
    if (!store_->loaded()) {
        if (store_->error()) {
            failed_->label()->setText(t(*store_->error()));
            states_->setCurrentWidget(failed_);
        } else {
            states_->setCurrentWidget(loading_);
        }
        return;
    }
    states_->setCurrentWidget(content_);
    const auto& chats = store_->chats();
    const auto& typing = store_->typing();
    // A search shows the chats whose name holds it, from both folders.
    const QString query = query_->text().trimmed();
    QList<ChatRow> rows;
    rows.reserve(chats.size());
    qint64 archived = 0;
    for (const Chat& chat : chats) {
        // Counts archived chats over the whole store, whatever the query, so the archive row's
        // number does not follow the search.
        archived += chat.archived ? 1 : 0;
        // Example: with no query and the archive closed, only unarchived chats are listed. With
        // the query "ann", "Anna" is listed whether or not it is archived.
        const bool listed = query.isEmpty() ? chat.archived == showArchived_
                                            : chat.title.contains(query, Qt::CaseInsensitive);
        if (listed) {
            rows.append(chatRow(chat, typing.value(chat.id), store_->me()));
        }
    }
    // Inside the archive the row is a back button that is always shown. Outside it shows the
    // count, e.g. 3 archived chats give "Archived  ·  3", and it hides at zero.
    if (showArchived_) {
        archiveRow_->setText(t(QStringLiteral("Archived")));
        archiveRow_->setIcon(makeIcon(Icon::back, &HudTheme::onSurface));
        archiveRow_->setVisible(true);
    } else {
        archiveRow_->setText(t(QStringLiteral("Archived")) + QStringLiteral("  ·  ") +
                             QString::number(archived));
        archiveRow_->setIcon(makeIcon(Icon::archive, &HudTheme::muted));
        archiveRow_->setVisible(archived > 0);
    }
    archiveRow_->setAccessibleName(archiveRow_->text());
    // While searching, an empty list is hidden rather than replaced by the empty state.
    if (!query.isEmpty()) {
        // The message results below say when nothing is found.
        archiveRow_->setVisible(false);
        empty_->setVisible(false);
        list_->setVisible(!rows.isEmpty());
        model_->setRows(std::move(rows));
        return;
    }
    empty_->label()->setText(
        showArchived_ ? t(QStringLiteral("No archived chats."))
                      : t(QStringLiteral("No chats yet. Tap the green button to message anyone "
                                         "on the platform.")));
    empty_->setVisible(rows.isEmpty());
    list_->setVisible(!rows.isEmpty());
    model_->setRows(std::move(rows));
}

// Escape only clears a non-empty query and is eaten. On an empty field it is passed on to the
// normal handling.
bool ChatsScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == query_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !query_->text().isEmpty()) {
        query_->clear();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ChatsScreen::onQueryChanged(const QString& text) {
    // Names are filtered at once on each change; only the message search waits.
    rebuild();
    debounce_.stop();
    // Example: "a" cancels any pending search and clears the message results. "ab" restarts the
    // timer on each keystroke, so the search runs after kSearchDelayMs of quiet.
    if (text.trimmed().size() > 1) {
        debounce_.start();
        return;
    }
    ++searchGeneration_;  // an answer still on its way is dropped
    results_.reset();
    showResults();
}

// Query and generation are taken by value because the coroutine outlives the call. An answer is
// also dropped when the screen is gone or the navigator no longer shows it.
QCoro::Task<> ChatsScreen::search(QString query, int generation) {
    QPointer<ChatsScreen> self(this);
    QList<Message> found;
    try {
        found = co_await services().service->search(query);
    } catch (...) {
        co_return;  // a failed search changes nothing
    }
    if (!self || !Navigator::shows(self) || generation != searchGeneration_) {
        co_return;
    }
    results_ = std::move(found);
    showResults();
}

void ChatsScreen::showResults() {
    // Removes the previous heading, rows and divider before building new ones. With no results at
    // all, the block is hidden.
    qDeleteAll(resultsBlock_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    resultsBlock_->setVisible(results_.has_value());
    if (!results_) {
        return;
    }
    auto* heading = new QLabel(t(QStringLiteral("Messages")));
    heading->setProperty("role", "labelMedium");
    heading->setContentsMargins(metrics::kSpaceL, metrics::kSpaceS, metrics::kSpaceL,
                                metrics::kSpaceXs);
    resultsColumn_->addWidget(heading);
    if (results_->isEmpty()) {
        auto* none = new QLabel(t(QStringLiteral("No messages found.")));
        none->setObjectName(QStringLiteral("noResults"));
        none->setProperty("role", "muted");
        none->setContentsMargins(metrics::kSpaceL, metrics::kSpaceXs, metrics::kSpaceL,
                                 metrics::kSpaceS);
        resultsColumn_->addWidget(none);
    }
    for (const Message& message : *results_) {
        const Chat* chat = store_->chat(message.chatId);
        // A media message without text shows its file name; anything else gets the kind-based
        // preview.
        const QString preview = message.text.isEmpty() && !message.mediaName.isEmpty()
                                    ? message.mediaName
                                    : previewText(message.kind, message.text);
        // A message from a chat the store does not know keeps an empty title.
        const QString title = chat ? chat->title : QString();
        auto* row = new QPushButton;
        row->setObjectName(QStringLiteral("result"));
        row->setProperty("kind", "row");
        row->setIcon(makeIcon(Icon::bubble, &HudTheme::muted));
        row->setIconSize(QSize(metrics::kRowIcon, metrics::kRowIcon));
        // Shortened to 600 pixels so a long message stays on one line under its title.
        const QString elided = QFontMetrics(font()).elidedText(preview, Qt::ElideRight, 600);
        row->setText(title + QStringLiteral("   ") + listTime(message.createdAt) +
                     QLatin1Char('\n') + elided);
        row->setAccessibleName(title + QStringLiteral(", ") + preview);
        connect(row, &QPushButton::clicked, this,
                [this, id = message.chatId] { openChat(this, id); });
        resultsColumn_->addWidget(row);
    }
    auto* divider = new QFrame;
    divider->setProperty("kind", "divider");
    resultsColumn_->addWidget(divider);
}

// The chat is copied before the sheet is awaited, because the store may change while the sheet is
// open and the pointer could then be stale.
QCoro::Task<> ChatsScreen::options(qint64 chatId) {
    const Chat* found = store_->chat(chatId);
    if (!found) {
        co_return;
    }
    const Chat chat = *found;
    QPointer<ChatsScreen> self(this);
    const QList<Choice> choices{
        {QStringLiteral("pin"),
         chat.pinned ? t(QStringLiteral("Unpin chat")) : t(QStringLiteral("Pin chat"))},
        {QStringLiteral("mute"), chat.muted ? t(QStringLiteral("Unmute notifications"))
                                            : t(QStringLiteral("Mute notifications"))},
        {QStringLiteral("archive"),
         chat.archived ? t(QStringLiteral("Unarchive chat")) : t(QStringLiteral("Archive chat"))},
        {QStringLiteral("read"), t(QStringLiteral("Mark as read"))},
    };
    const auto code = co_await showSheet(this, choices, chat.title);
    // No code means the sheet was dismissed; self guards against the screen being destroyed
    // meanwhile.
    if (!code || !self) {
        co_return;
    }
    co_await act(chat, *code);
}

// Each choice flips the chat's current flag. "read" marks everything up to the last message and is
// skipped for a chat without one. After the request the store syncs so the list shows the change.
QCoro::Task<> ChatsScreen::act(Chat chat, QString code) {
    QPointer<ChatsScreen> self(this);
    QPointer<ChatStore> store(store_);
    auto* service = services().service;
    std::exception_ptr failure;
    try {
        if (code == QLatin1String("pin")) {
            co_await service->settings(chat.id, flag("pinned", !chat.pinned));
        } else if (code == QLatin1String("mute")) {
            co_await service->settings(chat.id, flag("muted", !chat.muted));
        } else if (code == QLatin1String("archive")) {
            co_await service->settings(chat.id, flag("archived", !chat.archived));
        } else if (code == QLatin1String("read") && chat.last) {
            co_await service->read(chat.id, chat.last->id);
        }
        if (store) {
            co_await store->syncNow();
        }
    } catch (...) {
        // The error is kept and shown after the handler, since C++ does not allow co_await inside
        // a catch block.
        failure = std::current_exception();
    }
    if (failure) {
        co_await showApiError(self.data(), failure);
    }
}

}  // namespace tovio
