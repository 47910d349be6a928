/*
 * Shows one open conversation: a header, a stacked body (spinner, message list or "ended" text)
 * and the composer bar. The constructor wires the header, menu, composer and message actions
 * together, then defers openChat to the event loop. openChat opens the chat in the store and loads
 * the member names. Each ChatStore::changed, name load, language switch and one-second tick calls
 * rebuild. rebuild calls rebuildList, which rebuilds the rows while keeping the distance from the
 * bottom, places the unread line on first show and counts unseen arrivals for the jump button. The
 * destructor saves the draft and closes the chat in the store.
 */
#include "screens/chat_screen.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "api/chat_service.h"
#include "i18n/i18n.h"
#include "link/velk_tap_text_view.h"
#include "screens/bubble_delegate.h"
#include "screens/chat_context.h"
#include "screens/chat_header.h"
#include "screens/chat_menu.h"
#include "screens/composer.h"
#include "screens/input_bar.h"
#include "screens/message_action_runner.h"
#include "screens/message_list_model.h"
#include "screens/message_list_view.h"
#include "screens/voice_notes.h"
#include "store/chat_store.h"
#include "ui/launcher.h"
#include "ui/metrics.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "utils/chat_format.h"
#include "widgets/bubble.h"
#include "widgets/common.h"
#include "widgets/image_cache.h"

namespace tovio {

using namespace Qt::StringLiterals;

ChatScreen::ChatScreen(qint64 chatId, bool embedded, std::shared_ptr<ChatScreenHost> host,
                       QWidget* parent)
    : QWidget(parent),
      chatId_(chatId),
      embedded_(embedded),
      context_(std::make_shared<ChatContext>(this, chatId, std::move(host))),
      header_(new ChatHeader(context_, embedded)),
      composer_(new Composer(context_, this)),
      voices_(new VoiceNotes([this] { return store(); }, this)),
      menu_(new ChatMenu(context_, this)),
      actions_(new MessageActionRunner(context_, composer_, this)),
      body_(new QStackedLayout),
      spinner_(centredSpinner()),
      endedText_(new QLabel),
      model_(new MessageListModel(this)),
      delegate_(new BubbleDelegate(model_, this)),
      list_(new MessageListView(model_, delegate_)),
      jump_(new QPushButton(list_)) {
    setObjectName(u"chatScreen"_s);
    setProperty("chatId", chatId);
    // Drops are handed to the composer in dragEnterEvent and dropEvent.
    setAcceptDrops(true);

    auto* bodyWidget = new QWidget;
    bodyWidget->setLayout(body_);
    // The body stacks the spinner, list and ended label; rebuild and rebuildList switch between
    // them.
    body_->addWidget(spinner_);
    body_->addWidget(list_);
    endedText_->setObjectName(u"chatEnded"_s);
    endedText_->setAlignment(Qt::AlignCenter);
    endedText_->setProperty("role", "muted");
    body_->addWidget(endedText_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header_);
    auto* lower = new QWidget;
    auto* lowerColumn = new QVBoxLayout(lower);
    lowerColumn->setContentsMargins(0, 0, 0, 0);
    lowerColumn->setSpacing(0);
    lowerColumn->addWidget(bodyWidget, 1);
    lowerColumn->addWidget(composer_->bar());
    column->addWidget(new HudBackground(lower), 1);

    connect(header_, &ChatHeader::backPressed, this, [this] {
        if (auto* nav = Navigator::of(this)) {
            nav->pop();
        }
    });
    connect(header_, &ChatHeader::titleTapped, this, [this] { menu_->run(u"info"_s); });
    connect(header_, &ChatHeader::menuPressed, this,
            [this] { menu_->open(header_->menuButton()); });
    // Closing the info page reloads the names, since members may have changed there.
    connect(menu_, &ChatMenu::infoClosed, this, [this] { loadNames(); });
    connect(menu_, &ChatMenu::ended, this, &ChatScreen::onEnded);
    // Ending from the composer passes false, so no confirmation is asked.
    connect(composer_, &Composer::endRequested, this, [this] { menu_->endSecret(false); });
    connect(actions_, &MessageActionRunner::jumpRequested, this, &ChatScreen::jumpTo);
    // Up in the empty field edits one's newest message that can still be edited.
    connect(composer_->bar()->field(), &MessageField::editLastRequested, this, [this] {
        const QList<Message>* messages = store() ? store()->messages(chatId_) : nullptr;
        // Only an existing editable message starts an edit. Without a store or loaded messages,
        // the key does nothing.
        const auto last =
            messages ? lastEditable(*messages, store()->me(), QDateTime::currentDateTimeUtc())
                     : std::nullopt;
        if (last) {
            actions_->run(*last, actionValue(MessageAction::edit));
        }
    });
    connectList();
    jump_->setObjectName(u"jumpToBottom"_s);
    jump_->setProperty("kind", "fab");
    jump_->setFixedSize(metrics::kJumpButton, metrics::kJumpButton);
    jump_->setCursor(Qt::PointingHandCursor);
    jump_->hide();
    // The filter moves the jump button whenever the list is resized.
    list_->installEventFilter(this);
    // Jumping scrolls to the very bottom and clears the unseen count.
    connect(jump_, &QPushButton::clicked, this, [this] {
        list_->setFromBottom(0);
        unseen_ = 0;
        jump_->hide();
    });
    // The unread count at opening is kept for the first build, which uses it to place the "Unread
    // messages" line.
    if (const Chat* chat = context_->chat()) {
        unreadAtOpen_ = chat->unread;
    }

    // The one-second ticker lets tick redraw messages that are expiring.
    ticker_.setInterval(1000);
    connect(&ticker_, &QTimer::timeout, this, &ChatScreen::tick);
    ticker_.start();
    if (store()) {
        connect(store(), &ChatStore::changed, this, &ChatScreen::rebuild);
    }
    connect(&appLang(), &AppLang::changed, this, &ChatScreen::retranslate);
    retranslate();
    // openChat runs from the event loop after the constructor has returned.
    QTimer::singleShot(0, this, [this] { openChat(); });
}

ChatScreen::~ChatScreen() {
    ticker_.stop();
    // The draft is saved before the store closes the chat.
    composer_->saveDraft();
    if (store()) {
        store()->close(chatId_);
    }
}

ChatStore* ChatScreen::store() const {
    return context_->store();
}

// The list's look comes from the store and the names; its gestures go to the parts.
void ChatScreen::connectList() {
    // The model reads the store's message list through this function, so it always sees the
    // current list; it gets null when there is no store.
    model_->setSource([this]() -> const QList<Message>* {
        return store() ? store()->messages(chatId_) : nullptr;
    });
    delegate_->setInputs([this](const Message& m) {
        BubbleInput in;
        const ChatStore* s = store();
        in.mine = context_->mine(m);
        const Chat* chat = context_->chat();
        in.group = chat && chat->isGroup();
        in.secret = chat && chat->isSecret();
        in.senderName = in.group ? context_->name(m.sender) : QString();
        // Others' messages get Tick::sent; one's own get pending while unsent, otherwise what
        // tickFor derives from the chat.
        in.tick = !in.mine    ? Tick::sent
                  : m.pending ? Tick::pending
                              : tickFor(m, true, s ? s->chat(m.chatId) : nullptr);
        in.highlighted = highlight_ == m.id;
        in.dark = currentTheme().dark();
        if (m.kind == MessageKind::audio) {
            in.voice = voices_->look(m);
        }
        return in;
    });
    delegate_->setPictureLoader([this](const Message& m, const QString& key) {
        // Keys with this prefix are fetched as bytes through the store's secretFile, others by the
        // cache itself. The QPointer makes the fetch throw when the store is gone by then.
        if (store() && key.startsWith(u"si"_s)) {
            ImageCache::instance().requestBytes(
                key, [store = QPointer<ChatStore>(store()), m]() -> QCoro::Task<QByteArray> {
                    if (!store) {
                        throw std::runtime_error("gone");
                    }
                    co_return co_await store->secretFile(m);
                });
        } else {
            ImageCache::instance().request(key);
        }
    });
    connect(&ImageCache::instance(), &ImageCache::loaded, list_->viewport(),
            [this] { list_->viewport()->update(); });
    // Only sent, undeleted messages that are still loaded can be replied to.
    list_->canReply = [this](qint64 id) {
        const Message* m = context_->find(id);
        return m && !m->pending && !m->deleted;
    };
    list_->onActions = [this](qint64 id) { actions_->offer(id); };
    list_->onReply = [this](qint64 id) {
        if (const Message* m = context_->find(id); m && !m->pending) {
            composer_->startReply(*m);
        }
    };
    list_->onQuote = [this](qint64 id) {
        if (const Message* m = context_->find(id); m && m->replyTo) {
            jumpTo(m->replyTo->id);
        }
    };
    // Pictures open once the app has a gallery.
    if (context_->offers(ChatScreenHost::Feature::gallery)) {
        list_->onOpen = [this](qint64 id) {
            if (const Message* m = context_->find(id)) {
                actions_->openGallery(*m);
            }
        };
    }
    connect(voices_, &VoiceNotes::changed, list_->viewport(),
            [this] { list_->viewport()->update(); });
    list_->onVoice = [this](qint64 id, int at) {
        const Message* m = context_->find(id);
        if (!m || m->pending) {
            return;
        }
        // A negative position toggles playback, passing whether the message is still sealed in a
        // secret chat; any other value seeks within the note.
        if (at < 0) {
            voices_->toggle(*m, context_->secret() && !m->unsealed);
        } else {
            voices_->seek(id, at);
        }
    };
    list_->onReactions = [this](qint64 id) {
        if (const Message* m = context_->find(id)) {
            actions_->showReactions(*m);
        }
    };
    list_->onDocument = [this](qint64 id) {
        if (const Message* m = context_->find(id)) {
            actions_->openDocument(*m);
        }
    };
    list_->onLink = [](const QString& link) { openLinkPiece(link, openExternal); };
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Near the top, older pages load, but only once the list is shown; loadOlder itself
        // ignores calls while a load runs.
        if (value < kLoadOlderWithin && listShown_) {
            loadOlder();
        }
        // Reaching the bottom clears the unseen count.
        if (list_->fromBottom() == 0 && jump_->isVisible()) {
            unseen_ = 0;
            jump_->hide();
        }
    });
}

QCoro::Task<> ChatScreen::openChat() {
    // The screen may be destroyed during any co_await; `self` turns null then and the coroutine
    // stops.
    QPointer self(this);
    // An opened chat is ready for writing.
    composer_->bar()->field()->setFocus(Qt::OtherFocusReason);
    if (!store()) {
        co_return;
    }
    co_await store()->open(chatId_);
    if (!self) {
        co_return;
    }
    co_await loadNames();
}

QCoro::Task<> ChatScreen::loadNames() {
    QPointer self(this);
    ChatService* service = context_->service();
    if (!service) {
        co_return;
    }
    try {
        ChatDetail detail = co_await service->chat(chatId_);
        // Names that arrive after the screen closed or the chat was hidden are dropped.
        if (!self || !context_->shown()) {
            co_return;
        }
        QMap<QString, QString> names;
        for (const Person& p : std::as_const(detail.members)) {
            // A member without a display name is shown by username.
            names.insert(p.username, p.name.isEmpty() ? p.username : p.name);
        }
        context_->setNames(std::move(names));
        rebuild();
    } catch (...) {
        // The names stay as they were.
    }
}

QCoro::Task<> ChatScreen::loadOlder() {
    // loadingOlder_ keeps the scroll handler from starting overlapping fetches. It is reset only
    // while the screen still exists.
    if (loadingOlder_ || !store()) {
        co_return;
    }
    loadingOlder_ = true;
    QPointer self(this);
    co_await store()->loadOlder(chatId_);
    if (self) {
        loadingOlder_ = false;
    }
}

void ChatScreen::retranslate() {
    header_->retranslate();
    composer_->retranslate();
    // Pictures are dropped so they are drawn again for the new language.
    delegate_->forgetPictures();
    rebuild();
}

void ChatScreen::tick() {
    if (!context_->shown() || !store()) {
        return;
    }
    const QList<Message>* list = store()->messages(chatId_);
    if (!list) {
        return;
    }
    // Any undeleted message with an expiry time causes a full rebuild each second. The loop stops
    // at the first one found.
    for (const Message& m : *list) {
        if (m.expiresAt && !m.deleted) {
            rebuild();
            return;
        }
    }
}

void ChatScreen::rebuild() {
    const Chat* chat = context_->chat();
    // With no chat, the body shows the ended text after onEnded and the spinner otherwise; the
    // list counts as hidden, which pauses loading older pages.
    if (!chat) {
        header_->clear();
        composer_->bar()->hide();
        endedText_->setText(t(u"This chat has ended."_s));
        body_->setCurrentWidget(ended_ ? static_cast<QWidget*>(endedText_) : spinner_);
        listShown_ = false;
        return;
    }
    header_->show(*chat);
    rebuildList(*chat);
    composer_->show(*chat);
}

void ChatScreen::rebuildList(const Chat& chat) {
    const QList<Message>* messages = store()->messages(chatId_);
    if (!messages) {
        body_->setCurrentWidget(spinner_);
        listShown_ = false;
        return;
    }
    const bool more = store()->hasMore(chatId_).value_or(false);
    const QString notice =
        chat.secret ? t(u"Secret chat: end-to-end encrypted. Only your two devices can read these "
                        "messages — not even Tovio."_s)
                    : t(u"Messages are private to this chat and encrypted on our servers."_s);
    // The distance from the bottom is kept across rebuilds; a first build starts at the bottom.
    int distance = listShown_ ? list_->fromBottom() : 0;
    // A build counts as the first only while the list was never shown and no newest id was
    // recorded.
    const bool first = !listShown_ && newestId_ == 0;
    if (first && unreadAtOpen_ > 0) {
        // The first of the messages of others that were unread when the chat was opened.
        // (No line when the first of them is not loaded yet.)
        qint64 left = unreadAtOpen_;
        qint64 from = 0;
        // The walk goes from newest to oldest, counting others' non-system messages until the
        // count at opening is used up, and `from` ends at the oldest of them. With 3 unread and
        // others' messages 50, 48 and 45, the line goes above 45. With only two of them loaded,
        // `left` stays 1 and no line is drawn.
        for (qsizetype i = messages->size() - 1; i >= 0 && left > 0; --i) {
            const Message& m = messages->at(i);
            if (!m.isSystem() && !context_->mine(m)) {
                from = m.id;
                --left;
            }
        }
        unreadFrom_ = left == 0 ? from : 0;
    }
    if (!messages->isEmpty() && !first) {
        const Message& newest = messages->last();
        // A new pending message of one's own always pulls the view to the bottom.
        if (newest.id != newestId_ && newest.pending && context_->mine(newest)) {
            // The user's own message goes to the bottom, wherever the list was.
            distance = 0;
        } else if (distance > 0) {
            // This must run before newestOther_ is updated below; arrivedSince counts only
            // messages newer than it.
            unseen_ += arrivedSince(*messages);
        }
    }
    if (distance == 0) {
        unseen_ = 0;
    }
    if (!messages->isEmpty()) {
        newestId_ = messages->last().id;
        for (qsizetype i = messages->size() - 1; i >= 0; --i) {
            if (!context_->mine(messages->at(i))) {
                // newestOther_ never decreases, so loading older pages cannot lower it.
                newestOther_ = std::max(newestOther_, messages->at(i).id);
                break;
            }
        }
    }
    delegate_->setLoadingTop(more);
    delegate_->setWindowWidth(window()->width());
    delegate_->setRowWidth(list_->viewport()->width());
    // The encryption notice appears only when no older pages remain, so it sits at the true start
    // of the history.
    auto rows = buildMessageRows(
        *messages, more ? QString() : u"🔒 "_s + notice,
        [this](const QString& user) { return context_->name(user); },
        QDateTime::currentDateTimeUtc(), unreadFrom_, t(u"Unread messages"_s));
    const auto change = model_->setRows(std::move(rows));
    body_->setCurrentWidget(list_);
    // Rows are laid out again only when they changed or on first show; otherwise a repaint is
    // enough.
    if (change != MessageListModel::Change::none || !listShown_) {
        // Keep the newest end where it was: new messages at the bottom follow, older pages
        // at the top do not move the view.
        list_->doItemsLayout();
        list_->setFromBottom(distance);
        if (first && unreadFrom_ != 0) {
            // Opened with unread messages: start at their line.
            const int row = model_->rowOf(unreadFrom_) - 1;
            if (row > 0 && model_->row(row).kind == MessageRow::Kind::unread) {
                list_->scrollTo(model_->index(row), QAbstractItemView::PositionAtTop);
            }
        }
    } else {
        list_->viewport()->update();
    }
    listShown_ = true;
    showJump();
}

// Walks back from the newest message, skipping one's own and system messages, and stops at the
// first id not above newestOther_. With newestOther_ = 40 and others' messages 43 and 42 after it,
// the count is 2.
int ChatScreen::arrivedSince(const QList<Message>& messages) const {
    int count = 0;
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const Message& m = messages[i];
        if (context_->mine(m) || m.isSystem()) {
            continue;
        }
        if (m.id <= newestOther_) {
            break;
        }
        ++count;
    }
    return count;
}

void ChatScreen::showJump() {
    // The button shows only while the view is away from the bottom and something unseen arrived.
    if (unseen_ <= 0 || list_->fromBottom() == 0) {
        jump_->hide();
        return;
    }
    jump_->setText(u"↓ "_s + QString::number(unseen_));
    placeJump();
    jump_->show();
    jump_->raise();
}

void ChatScreen::placeJump() {
    // The button keeps a fixed margin from the list's bottom-right corner.
    jump_->move(list_->width() - jump_->width() - metrics::kJumpMargin,
                list_->height() - jump_->height() - metrics::kJumpMargin);
}

bool ChatScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::Resize) {
        placeJump();
    }
    return QWidget::eventFilter(watched, event);
}

void ChatScreen::onEnded() {
    // ended_ must be set before rebuild so an absent chat shows the ended text rather than the
    // spinner. Only a standalone screen pops itself.
    ended_ = true;
    rebuild();
    if (!embedded_) {
        if (auto* nav = Navigator::of(this)) {
            nav->pop();
        }
    }
}

void ChatScreen::jumpTo(qint64 messageId) {
    // The highlight clears after kHighlightMs, but only if it still marks the same message; a
    // later jump keeps its own highlight for its full time.
    highlight_ = messageId;
    list_->viewport()->update();
    QTimer::singleShot(kHighlightMs, this, [this, messageId] {
        if (context_->shown() && highlight_ == messageId) {
            highlight_.reset();
            list_->viewport()->update();
        }
    });
}

void ChatScreen::dragEnterEvent(QDragEnterEvent* event) {
    // A drag is accepted only when the composer can take its data.
    if (composer_->acceptsDrop(*event->mimeData())) {
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}

void ChatScreen::dropEvent(QDropEvent* event) {
    if (composer_->drop(*event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

}  // namespace tovio
