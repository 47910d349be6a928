#include "screens/chat_screen.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "api/chat_service.h"
#include "i18n/i18n.h"
#include "link/velk_tap_text_view.h"
#include "screens/bubble_delegate.h"
#include "screens/input_bar.h"
#include "screens/message_actions.h"
#include "screens/message_list_model.h"
#include "screens/message_list_view.h"
#include "screens/secret_gate.h"
#include "screens/secret_key_screen.h"
#include "store/chat_store.h"
#include "ui/launcher.h"
#include "ui/nav.h"
#include "ui/navigator.h"
#include "ui/services.h"
#include "ui/sheet.h"
#include "ui/theme.h"
#include "utils/chat_format.h"
#include "utils/ordered_json.h"
#include "widgets/avatar.h"
#include "widgets/bubble.h"
#include "widgets/chat_icons.h"
#include "widgets/common.h"
#include "widgets/image_cache.h"
#include "widgets/pickers.h"

namespace tovio {

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kGreen = 0xFF19F5A5;
constexpr QRgb kAmber = 0xFFFFC857;
constexpr qint64 kTimerChoices[] = {0, 30, 300, 3600, 86400, 604800};
const char* const kReasons[] = {"Spam", "Abuse or harassment", "Fraud or scam",
                                "Inappropriate content", "Other"};

// The header's title area: a tap opens the chat's info.
class TitleArea : public QWidget {
  public:
    std::function<void()> onTap;

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            onTap) {
            onTap();
        }
    }
};

QToolButton* iconButton(const QString& name, ChatIcon icon) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setProperty("kind", "icon");
    button->setIcon(makeChatIcon(icon, currentTheme().onSurface));
    button->setIconSize(QSize(22, 22));
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// Fits an overlay's panel after content was added to it.
void refit(Overlay* overlay, bool bottom) {
    QWidget* window = overlay->parentWidget();
    QWidget* panel = overlay->panel();
    panel->layout()->activate();
    panel->adjustSize();
    const int height = std::min(panel->sizeHint().height(), window->height());
    const int y = bottom ? window->height() - height : (window->height() - height) / 2;
    panel->setGeometry(panel->x(), y, panel->width(), height);
}

QCoro::Task<std::optional<QString>> waitOverlay(QPointer<Overlay> overlay) {
    auto waiter = overlay->result().wait();
    co_return co_await waiter;
}

// A row of the message-info dialog: picture, name, state and ticks.
class ReceiptLine : public QWidget {
  public:
    ReceiptLine(const ReceiptRow& row) : row_(row) { setFixedSize(320, 44); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QString name = row_.person.name.isEmpty() ? row_.person.username : row_.person.name;
        paintAvatar(p, QRectF(0, 4, 36, 36), initialsOf(name), name, false, false);
        p.setPen(currentTheme().onSurface);
        p.drawText(QRectF(46, 0, 170, 44), Qt::AlignLeft | Qt::AlignVCenter, name);
        const Tick tick = row_.read ? Tick::read : row_.delivered ? Tick::delivered : Tick::sent;
        const QString state = t(row_.read        ? u"Read"_s
                                : row_.delivered ? u"Delivered"_s
                                                 : u"Sent"_s);
        p.setPen(currentTheme().muted);
        p.drawText(QRectF(216, 0, 76, 44), Qt::AlignRight | Qt::AlignVCenter, state);
        Ticks::paint(p, QPointF(298, 14), tick, 16);
    }

  private:
    ReceiptRow row_;
};

// One or two choices for a dialog.
QList<Choice> choices2(const QString& code, const QString& text, const QString& code2 = {},
                       const QString& text2 = {}) {
    QList<Choice> list;
    list.append(Choice{code, text});
    if (!code2.isEmpty()) {
        list.append(Choice{code2, text2});
    }
    return list;
}

// Long texts live outside coroutines: the compiler cannot keep joined literals in their frames.
QString endChatText() {
    return t(
        u"The chat and every message in it will be erased for both of you. This cannot be "
        "undone."_s);
}

QString reportConsentText() {
    return t(
        u"Tovio can't read secret chats. To report this message, your device will send its "
        "text to the platform owner."_s);
}

QCoro::Task<> fireTyping(ChatService* service, qint64 chatId) {
    std::exception_ptr failure;
    try {
        co_await service->typing(chatId);
    } catch (...) {
        // A lost typing signal is of no consequence.
    }
}

}  // namespace

ChatScreen::Hooks& ChatScreen::hooks() {
    static Hooks shared;
    return shared;
}

ChatScreen::ChatScreen(qint64 chatId, bool embedded, QWidget* parent)
    : QWidget(parent),
      chatId_(chatId),
      embedded_(embedded),
      lastTyping_(QDate(2000, 1, 1), QTime(0, 0)),
      header_(new QWidget),
      back_(iconButton(u"back"_s, ChatIcon::reply)),
      avatar_(new Avatar(38)),
      lock_(new QLabel),
      title_(new QLabel),
      timer_(new QLabel),
      subtitle_(new QLabel),
      videoCall_(iconButton(u"videoCall"_s, ChatIcon::videoCall)),
      voiceCall_(iconButton(u"voiceCall"_s, ChatIcon::voiceCall)),
      menu_(iconButton(u"chatMenu"_s, ChatIcon::more)),
      body_(new QStackedLayout),
      spinner_(centredSpinner()),
      endedText_(new QLabel),
      model_(new MessageListModel(this)),
      delegate_(new BubbleDelegate(model_, this)),
      list_(new MessageListView(model_, delegate_)),
      bar_(new InputBar),
      gate_(new SecretGate) {
    setObjectName(u"chatScreen"_s);
    setProperty("chatId", chatId);
    setAcceptDrops(true);
    if (auto* scope = services().scope) {
        store_ = scope->store();
    }

    // Header.
    header_->setObjectName(u"titleBar"_s);
    header_->setAttribute(Qt::WA_StyledBackground);
    header_->setFixedHeight(60);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(embedded_ ? 16 : 4, 0, 8, 0);
    row->setSpacing(8);
    back_->setIcon(makeChatIcon(ChatIcon::reply, currentTheme().onSurface));
    back_->setVisible(!embedded_);
    connect(back_, &QToolButton::clicked, this, [this] {
        if (auto* nav = Navigator::of(this)) {
            nav->pop();
        }
    });
    row->addWidget(back_);
    auto* titleArea = new TitleArea;
    titleArea->setObjectName(u"titleArea"_s);
    titleArea->setCursor(Qt::PointingHandCursor);
    auto* titleRow = new QHBoxLayout(titleArea);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(10);
    titleRow->addWidget(avatar_);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(0);
    auto* first = new QHBoxLayout;
    first->setSpacing(4);
    lock_->setPixmap(chatIconPixmap(ChatIcon::lock, 14, QColor::fromRgba(kGreen)));
    first->addWidget(lock_);
    title_->setObjectName(u"chatTitle"_s);
    title_->setStyleSheet(u"font-size: 17px; font-weight: 700;"_s);
    first->addWidget(title_, 1);
    timer_->setObjectName(u"chatTimer"_s);
    timer_->setStyleSheet(u"color: #FFC857; font-size: 12px;"_s);
    first->addWidget(timer_);
    lines->addLayout(first);
    subtitle_->setObjectName(u"chatSubtitle"_s);
    lines->addWidget(subtitle_);
    titleRow->addLayout(lines, 1);
    titleArea->onTap = [this] { menu(u"info"_s); };
    row->addWidget(titleArea, 1);
    connect(videoCall_, &QToolButton::clicked, this, [this] { call(true); });
    connect(voiceCall_, &QToolButton::clicked, this, [this] { call(false); });
    connect(menu_, &QToolButton::clicked, this, [this] {
        [](QPointer<ChatScreen> self) -> QCoro::Task<> {
            const Chat* chat = self->store() ? self->store()->chat(self->chatId_) : nullptr;
            if (!chat) {
                co_return;
            }
            const bool group = chat->kind == "group"_L1;
            const bool secret = chat->secret.has_value();
            const bool active = secret && chat->secret->active();
            QList<Choice> items;
            items.append({u"info"_s, t(group ? u"Group info"_s : u"View contact"_s)});
            if (active) {
                items.append({u"key"_s, t(u"Encryption key"_s)});
                items.append({u"timer"_s, t(u"Disappearing messages"_s)});
            }
            items.append(
                {u"mute"_s, t(chat->muted ? u"Unmute notifications"_s : u"Mute notifications"_s)});
            if (!secret) {
                items.append({u"clear"_s, t(u"Clear chat"_s)});
            }
            if (!group) {
                items.append({u"block"_s, t(chat->blocked ? u"Unblock"_s : u"Block"_s)});
            }
            items.append({u"report"_s, t(u"Report"_s)});
            if (secret) {
                items.append({u"end"_s, t(u"End secret chat"_s)});
            }
            const auto value = co_await showMenu(self->menu_, items);
            if (value && self && self->shown()) {
                co_await self->menu(*value);
            }
        }(this);
    });
    row->addWidget(videoCall_);
    row->addWidget(voiceCall_);
    row->addWidget(menu_);

    // Body.
    auto* bodyWidget = new QWidget;
    bodyWidget->setLayout(body_);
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
    lowerColumn->addWidget(bar_);
    column->addWidget(new HudBackground(lower), 1);

    // The list and its gestures.
    model_->setSource([this]() -> const QList<Message>* {
        return store() ? store()->messages(chatId_) : nullptr;
    });
    delegate_->setInputs([this](const Message& m) {
        BubbleInput in;
        const ChatStore* s = store();
        in.mine = s && m.sender == s->me();
        const Chat* chat = s ? s->chat(chatId_) : nullptr;
        in.group = chat && chat->kind == "group"_L1;
        in.secret = chat && chat->isSecret();
        in.senderName = in.group ? name(m.sender) : QString();
        in.tick = !in.mine    ? Tick::sent
                  : m.pending ? Tick::pending
                              : tickFor(m, true, s ? s->chat(m.chatId) : nullptr);
        in.highlighted = highlight_ == m.id;
        in.dark = currentTheme().dark();
        return in;
    });
    delegate_->setPictureLoader([this](const Message& m, const QString& key) {
        if (store() && key.startsWith(u"si"_s)) {
            ImageCache::instance().requestBytes(key,
                                                [store = store_, m]() -> QCoro::Task<QByteArray> {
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
    list_->canReply = [this](qint64 id) {
        const Message* m = find(id);
        return m && !m->pending && !m->deleted;
    };
    list_->onActions = [this](qint64 id) { actions(id); };
    list_->onReply = [this](qint64 id) {
        if (const Message* m = find(id); m && !m->pending) {
            replyTo_ = *m;
            updateBanner();
            bar_->field()->setFocus();
        }
    };
    list_->onQuote = [this](qint64 id) {
        if (const Message* m = find(id); m && m->replyTo) {
            jumpTo(m->replyTo->id);
        }
    };
    list_->onOpen = [this](qint64 id) {
        if (const Message* m = find(id)) {
            openGallery(*m);
        }
    };
    list_->onReactions = [this](qint64 id) {
        if (const Message* m = find(id)) {
            showReactions(*m);
        }
    };
    list_->onDocument = [this](qint64 id) {
        if (const Message* m = find(id)) {
            openDocument(*m);
        }
    };
    list_->onLink = [](const QString& link) { openLinkPiece(link, openExternal); };
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value < kLoadOlderWithin && listShown_) {
            loadOlder();
        }
    });

    // The input bar.
    bar_->showGate(gate_);
    bar_->showWriting();
    connect(bar_, &InputBar::sendPressed, this, [this] { send(); });
    connect(bar_, &InputBar::recordPressed, this, [this] {
        snack(this, t(u"Could not start recording"_s) + u": "_s +
                        t(u"No microphone recorder is available on this computer."_s));
    });
    connect(bar_, &InputBar::attachPressed, this, [this] { attach(); });
    connect(bar_, &InputBar::bannerClosed, this, [this] {
        if (editing_) {
            bar_->field()->clear();
        }
        replyTo_.reset();
        editing_.reset();
        updateBanner();
    });
    connect(bar_, &InputBar::noticeTapped, this, [this] { unblockFromNotice(); });
    connect(bar_->field(), &QPlainTextEdit::textChanged, this, [this] {
        if (!bar_->field()->text().isEmpty()) {
            typing();
        }
    });
    connect(bar_->field(), &MessageField::imagePasted, this, &ChatScreen::pasteImage);
    connect(bar_->field(), &MessageField::filesPasted, this, &ChatScreen::dropFiles);
    connect(gate_, &SecretGate::acceptPressed, this, [this] { accept(); });
    connect(gate_, &SecretGate::endPressed, this, [this] { endSecret(false); });

    ticker_.setInterval(1000);
    connect(&ticker_, &QTimer::timeout, this, &ChatScreen::tick);
    ticker_.start();
    if (store()) {
        connect(store(), &ChatStore::changed, this, &ChatScreen::rebuild);
    }
    connect(&appLang(), &AppLang::changed, this, &ChatScreen::retranslate);
    if (auto* mode = services().themeMode) {
        mode->listen(this, [this] {
            delegate_->forgetPictures();
            list_->viewport()->update();
        });
    }
    retranslate();
    QTimer::singleShot(0, this, [this] { openChat(); });
}

ChatScreen::~ChatScreen() {
    ticker_.stop();
    if (store()) {
        store()->close(chatId_);
    }
}

ChatService* ChatScreen::service() const {
    return services().service;
}

bool ChatScreen::shown() const {
    return Navigator::shows(this) || (parentWidget() && !Navigator::of(this));
}

const Message* ChatScreen::find(qint64 id) const {
    const QList<Message>* list = store() ? store()->messages(chatId_) : nullptr;
    if (!list) {
        return nullptr;
    }
    for (qsizetype i = list->size() - 1; i >= 0; --i) {
        if ((*list)[i].id == id) {
            return &(*list)[i];
        }
    }
    return nullptr;
}

QCoro::Task<> ChatScreen::openChat() {
    QPointer self(this);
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
    ChatService* svc = service();
    if (!svc) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        ChatDetail detail = co_await svc->chat(chatId_);
        if (!self || !shown()) {
            co_return;
        }
        QMap<QString, QString> names;
        for (const Person& p : std::as_const(detail.members)) {
            names.insert(p.username, p.name.isEmpty() ? p.username : p.name);
        }
        names_ = std::move(names);
        rebuild();
    } catch (...) {
        // The names stay as they were.
    }
}

QCoro::Task<> ChatScreen::loadOlder() {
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

QString ChatScreen::name(const QString& username) const {
    if (store() && username == store()->me()) {
        return t(u"You"_s);
    }
    return names_.value(username, username);
}

QString ChatScreen::subtitle(const Chat& chat) const {
    const QStringList typingNow = store() ? store()->typing().value(chat.id) : QStringList();
    const bool group = chat.kind == "group"_L1;
    if (!typingNow.isEmpty()) {
        if (!group) {
            return t(u"typing…"_s);
        }
        QStringList shownNames;
        for (const QString& user : typingNow) {
            shownNames << name(user);
        }
        return shownNames.join(u", "_s) + u' ' + t(u"typing…"_s);
    }
    if (!group) {
        return presence(chat.online, chat.lastSeen);
    }
    if (!names_.isEmpty()) {
        return QStringList(names_.values()).join(u", "_s);
    }
    return QString::number(chat.membersCount) + u' ' + t(u"members"_s);
}

bool ChatScreen::canCall(const Chat& chat) const {
    if (chat.kind == "group"_L1 || chat.blocked || chat.blockedMe ||
        (chat.secret && !chat.secret->active())) {
        return false;
    }
    return chat.other.has_value();
}

void ChatScreen::retranslate() {
    videoCall_->setToolTip(t(u"Video call"_s));
    videoCall_->setAccessibleName(t(u"Video call"_s));
    voiceCall_->setToolTip(t(u"Voice call"_s));
    voiceCall_->setAccessibleName(t(u"Voice call"_s));
    back_->setToolTip(t(u"Back"_s));
    back_->setAccessibleName(t(u"Back"_s));
    menu_->setAccessibleName(t(u"More options"_s));
    bar_->retranslate();
    delegate_->forgetPictures();
    rebuild();
}

void ChatScreen::tick() {
    if (!shown() || !store()) {
        return;
    }
    const QList<Message>* list = store()->messages(chatId_);
    if (!list) {
        return;
    }
    for (const Message& m : *list) {
        if (m.expiresAt && !m.deleted) {
            rebuild();
            return;
        }
    }
}

void ChatScreen::rebuild() {
    const Chat* chat = store() ? store()->chat(chatId_) : nullptr;
    if (!chat) {
        title_->clear();
        subtitle_->clear();
        lock_->hide();
        timer_->hide();
        videoCall_->hide();
        voiceCall_->hide();
        menu_->hide();
        bar_->hide();
        endedText_->setText(t(u"This chat has ended."_s));
        body_->setCurrentWidget(ended_ ? static_cast<QWidget*>(endedText_) : spinner_);
        listShown_ = false;
        return;
    }
    menu_->show();
    rebuildHeader(*chat);
    rebuildList(*chat);
    rebuildBar(*chat);
}

void ChatScreen::rebuildHeader(const Chat& chat) {
    static_cast<Avatar*>(avatar_)->set(chat.avatar, chat.title, chat.kind == "group"_L1,
                                       chat.online);
    lock_->setVisible(chat.secret.has_value());
    title_->setText(
        title_->fontMetrics().elidedText(chat.title, Qt::ElideRight, std::max(80, width() - 320)));
    const bool timed = chat.secret && chat.secret->ttl > 0;
    timer_->setVisible(timed);
    if (timed) {
        timer_->setText(u"⏱ "_s + timerLabel(chat.secret->ttl));
    }
    const QString line = subtitle(chat);
    subtitle_->setText(line);
    const bool lively = !store()->typing().value(chat.id).isEmpty() || chat.online;
    subtitle_->setStyleSheet(u"font-size: 12px; color: %1;"_s.arg(
        lively ? QColor::fromRgba(kGreen).name() : currentTheme().muted.name()));
    // Calls are offered once the app can hold one.
    const bool calls = hooks().call && canCall(chat);
    videoCall_->setVisible(calls);
    voiceCall_->setVisible(calls);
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
    const int distance = listShown_ ? list_->fromBottom() : 0;
    delegate_->setLoadingTop(more);
    delegate_->setWindowWidth(window()->width());
    delegate_->setRowWidth(list_->viewport()->width());
    auto rows = buildMessageRows(
        *messages, more ? QString() : u"🔒 "_s + notice,
        [this](const QString& user) { return name(user); }, QDateTime::currentDateTimeUtc());
    const auto change = model_->setRows(std::move(rows));
    body_->setCurrentWidget(list_);
    if (change != MessageListModel::Change::none || !listShown_) {
        // Keep the newest end where it was: new messages at the bottom follow, older pages
        // at the top do not move the view.
        list_->doItemsLayout();
        list_->setFromBottom(distance);
        list_->startRefining();
    } else {
        list_->viewport()->update();
    }
    listShown_ = true;
}

void ChatScreen::rebuildBar(const Chat& chat) {
    bar_->show();
    if (chat.secret && !chat.secret->active()) {
        gate_->show(chat);
        bar_->showGate(gate_);
        return;
    }
    QString notice;
    if (chat.blocked) {
        notice = t(u"You blocked this contact. Tap to unblock."_s);
    }
    if (chat.blockedMe) {
        notice = t(u"You can't reply to this conversation."_s);
    }
    if (chat.kind == "group"_L1 && chat.adminsOnly && chat.myRole != "admin"_L1) {
        notice = t(u"Only admins can send messages."_s);
    }
    if (!notice.isEmpty()) {
        bar_->showNotice(notice, chat.blocked);
        return;
    }
    bar_->showWriting();
    updateBanner();
}

void ChatScreen::updateBanner() {
    if (editing_) {
        bar_->setBanner(t(u"Edit message"_s),
                        previewText(editing_->kind, editing_->text, editing_->deleted));
    } else if (replyTo_) {
        bar_->setBanner(name(replyTo_->sender),
                        previewText(replyTo_->kind, replyTo_->text, replyTo_->deleted));
    } else {
        bar_->setBanner(QString(), QString());
    }
}

void ChatScreen::typing() {
    const QDateTime now = QDateTime::currentDateTime();
    if (lastTyping_.msecsTo(now) <= kTypingEveryMs || !service()) {
        return;
    }
    lastTyping_ = now;
    fireTyping(service(), chatId_);
}

QCoro::Task<> ChatScreen::send() {
    const QString text = bar_->field()->text().trimmed();
    if (text.isEmpty() || !store()) {
        co_return;
    }
    QPointer self(this);
    const std::optional<Message> editing = std::exchange(editing_, std::nullopt);
    bar_->field()->clear();
    if (!editing) {
        const std::optional<Message> reply = std::exchange(replyTo_, std::nullopt);
        updateBanner();
        const auto failure = co_await store()->sendText(chatId_, text, reply);
        if (!self || !failure) {
            co_return;
        }
        if (shown()) {
            snack(this, t(*failure));
        }
        // Give the user their words back unless they started something new meanwhile.
        if (bar_->field()->text().isEmpty() && !replyTo_ && !editing_) {
            bar_->field()->setText(text);
            replyTo_ = reply;
            updateBanner();
        }
        co_return;
    }
    updateBanner();
    std::exception_ptr failure;
    try {
        ChatStore* s = store();
        const Chat* chat = s->chat(chatId_);
        if (chat && chat->isSecret()) {
            const QString sealed = s->sealFor(chatId_, text);
            Message record = co_await service()->edit(editing->id, sealed);
            if (!self || !store()) {
                co_return;
            }
            record = record.copyWith(text, editing->mediaName);
            store()->replaceMessage(std::move(record));
        } else {
            Message record = co_await service()->edit(editing->id, text);
            if (!self || !store()) {
                co_return;
            }
            store()->replaceMessage(std::move(record));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self) {
        co_return;
    }
    // A failed edit is not lost either: the edit comes back unless something new was started.
    if (bar_->field()->text().isEmpty() && !replyTo_ && !editing_) {
        editing_ = editing;
        bar_->field()->setText(text);
        updateBanner();
    }
    co_await showApiError(self.data(), failure);
}

QCoro::Task<> ChatScreen::sendFile(UploadFile file, QString kind, qint64 duration) {
    if (!store()) {
        co_return;
    }
    QPointer self(this);
    const std::optional<Message> reply = std::exchange(replyTo_, std::nullopt);
    updateBanner();
    const auto failure =
        co_await store()->sendFile(chatId_, std::move(file), kind, duration, reply);
    if (self && failure && shown()) {
        snack(this, t(*failure));
    }
}

QCoro::Task<> ChatScreen::sendFiles(QList<UploadFile> files) {
    QPointer self(this);
    for (UploadFile& file : files) {
        if (!self) {
            co_return;
        }
        const QString kind = sendKindOf(file.name);
        co_await sendFile(std::move(file), kind);
    }
}

QCoro::Task<> ChatScreen::attach() {
    QPointer self(this);
    QList<Choice> tiles;
    tiles.append({u"gallery"_s, t(u"Photos & videos"_s)});
    tiles.append({u"doc"_s, t(u"Document"_s)});
    tiles.append({u"camera"_s, t(u"Camera"_s)});
    const auto value = co_await showSheet(this, tiles);
    if (!value || !self || !shown()) {
        co_return;
    }
    if (*value == "gallery"_L1) {
        QList<UploadFile> files = pickMedia(this);
        for (UploadFile& file : files) {
            if (!self) {
                co_return;
            }
            const QString kind = isVideoName(file.name) ? u"video"_s : u"image"_s;
            co_await sendFile(std::move(file), kind);
        }
    } else if (*value == "doc"_L1) {
        if (auto file = pickDocument(this)) {
            co_await sendFile(std::move(*file), u"document"_s);
        }
    } else if (*value == "camera"_L1) {
        if (auto file = fromCamera(this)) {
            co_await sendFile(std::move(*file), u"image"_s);
        }
    }
}

void ChatScreen::pasteImage(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    UploadFile file;
    file.name = u"image.png"_s;
    file.bytes = bytes;
    sendFile(std::move(file), u"image"_s);
}

void ChatScreen::dropFiles(const QStringList& paths) {
    QList<UploadFile> files;
    for (const QString& path : paths) {
        std::exception_ptr failure;
        try {
            files.append(uploadFromPath(path));
        } catch (const std::exception& e) {
            snack(this, t(u"Could not open the file"_s) + u": "_s + QString::fromUtf8(e.what()));
            return;
        }
    }
    sendFiles(std::move(files));
}

void ChatScreen::dragEnterEvent(QDragEnterEvent* event) {
    const Chat* chat = store() ? store()->chat(chatId_) : nullptr;
    if (chat && bar_->mode() == InputBar::Mode::writing && event->mimeData()->hasUrls()) {
        for (const QUrl& url : event->mimeData()->urls()) {
            if (url.isLocalFile()) {
                event->acceptProposedAction();
                return;
            }
        }
    }
    event->ignore();
}

void ChatScreen::dropEvent(QDropEvent* event) {
    if (bar_->mode() != InputBar::Mode::writing) {
        event->ignore();
        return;
    }
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    event->acceptProposedAction();
    dropFiles(paths);
}

QCoro::Task<> ChatScreen::unblockFromNotice() {
    const Chat* chat = store() ? store()->chat(chatId_) : nullptr;
    if (!chat || !chat->blocked || !chat->other || !service()) {
        co_return;
    }
    QPointer self(this);
    std::exception_ptr failure;
    try {
        co_await service()->block(*chat->other, false);
        if (self && store()) {
            co_await store()->syncNow();
        }
    } catch (...) {
        // Not shown: the notice stays until the next sync says otherwise.
    }
}

QCoro::Task<> ChatScreen::call(bool video) {
    QPointer self(this);
    std::exception_ptr failure;
    try {
        CallInfo info = co_await service()->startCall(chatId_, video);
        if (self && shown()) {
            if (hooks().call) {
                hooks().call(this, info);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await showApiError(self.data(), failure);
    }
}

QCoro::Task<> ChatScreen::accept() {
    QPointer self(this);
    if (!store()) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await store()->acceptSecret(chatId_);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await showApiError(self.data(), failure);
    }
}

QCoro::Task<> ChatScreen::endSecret(bool ask) {
    QPointer self(this);
    if (ask) {
        const auto answer =
            co_await showDialog(this, t(u"End secret chat?"_s), endChatText(),
                                choices2(u"cancel"_s, t(u"Cancel"_s), u"end"_s, t(u"End chat"_s)));
        if (!self || answer != u"end"_s) {
            co_return;
        }
    }
    if (!self || !store()) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await store()->endSecret(chatId_);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await showApiError(self.data(), failure);
        co_return;
    }
    if (!self || !shown()) {
        co_return;
    }
    ended_ = true;
    rebuild();
    if (!embedded_) {
        if (auto* nav = Navigator::of(this)) {
            nav->pop();
        }
    }
}

QCoro::Task<> ChatScreen::pickTimer() {
    const Chat* chat = store() ? store()->chat(chatId_) : nullptr;
    if (!chat) {
        co_return;
    }
    const qint64 current = chat->secret ? chat->secret->ttl : 0;
    QList<Choice> choices;
    for (qint64 secs : kTimerChoices) {
        choices.append(
            {QString::number(secs), (secs == current ? u"◉  "_s : u"○  "_s) + timerLabel(secs)});
    }
    QPointer self(this);
    QPointer<Overlay> overlay = new Overlay(
        window(), Overlay::Place::bottom, t(u"Disappearing messages"_s),
        t(u"New messages vanish for both of you this long after they are sent."_s), choices);
    overlay->setObjectName(u"timerSheet"_s);
    const auto value = co_await waitOverlay(overlay);
    if (!value || !self || !shown()) {
        co_return;
    }
    const qint64 seconds = value->toLongLong();
    if (seconds == current) {
        co_return;
    }
    if (!store()) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await store()->secretTimer(chatId_, seconds);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await showApiError(self.data(), failure);
    }
}

void ChatScreen::jumpTo(qint64 messageId) {
    highlight_ = messageId;
    list_->viewport()->update();
    QTimer::singleShot(kHighlightMs, this, [this, messageId] {
        if (shown() && highlight_ == messageId) {
            highlight_.reset();
            list_->viewport()->update();
        }
    });
}

QCoro::Task<std::optional<QString>> ChatScreen::askReason() {
    QList<Choice> choices;
    for (const char* reason : kReasons) {
        choices.append({QString::fromUtf8(reason), t(QString::fromUtf8(reason))});
    }
    QPointer<Overlay> overlay = new Overlay(window(), Overlay::Place::centre,
                                            t(u"Why are you reporting this?"_s), {}, choices);
    overlay->setObjectName(u"reportReason"_s);
    // One option per line.
    if (auto* box = overlay->panel()->layout()) {
        for (auto* button : overlay->panel()->findChildren<QPushButton*>()) {
            box->addWidget(button);
        }
        refit(overlay, false);
    }
    co_return co_await waitOverlay(overlay);
}

QCoro::Task<> ChatScreen::menu(QString value) {
    QPointer self(this);
    const Chat* found = store() ? store()->chat(chatId_) : nullptr;
    if (!found) {
        co_return;
    }
    const Chat chat = *found;
    std::exception_ptr failure;
    try {
        if (value == "info"_L1) {
            if (hooks().chatInfo) {
                if (auto* nav = Navigator::of(this)) {
                    co_await nav->pushForResult(hooks().chatInfo(chatId_));
                }
            }
            if (self) {
                co_await loadNames();
            }
        } else if (value == "mute"_L1) {
            OrderedJson body;
            body.add(u"muted"_s, !chat.muted);
            co_await service()->settings(chatId_, body);
            if (self && store()) {
                co_await store()->syncNow();
            }
        } else if (value == "clear"_L1) {
            co_await service()->clear(chatId_);
            if (self && store()) {
                co_await store()->open(chatId_);
            }
        } else if (value == "block"_L1 && chat.other) {
            co_await service()->block(*chat.other, !chat.blocked);
            if (self && store()) {
                co_await store()->syncNow();
            }
        } else if (value == "report"_L1) {
            const auto reason = co_await askReason();
            if (!reason || !self) {
                co_return;
            }
            co_await service()->report(chatId_, *reason, std::nullopt, std::nullopt, chat.other);
            if (self && shown()) {
                snack(this, t(u"Reported. Thank you — the platform owner will review it."_s));
            }
        } else if (value == "key"_L1) {
            if (auto* nav = Navigator::of(this)) {
                nav->push(new SecretKeyScreen(chat));
            }
        } else if (value == "timer"_L1) {
            co_await pickTimer();
        } else if (value == "end"_L1) {
            co_await endSecret(true);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await showApiError(self.data(), failure);
    }
}

QCoro::Task<> ChatScreen::actions(qint64 messageId) {
    const Message* found = find(messageId);
    if (!found || found->pending || !store()) {
        co_return;
    }
    const Message message = *found;
    const Chat* chat = store()->chat(chatId_);
    const bool mine = message.sender == store()->me();
    const bool secret = chat && chat->isSecret();
    QPointer self(this);
    const auto value = co_await showActionsSheet(this, message, mine, secret);
    if (value && self && shown()) {
        co_await run(message, *value);
    }
}

QCoro::Task<std::optional<Message>> ChatScreen::run(Message message, QString action) {
    QPointer self(this);
    const bool mine = store() && message.sender == store()->me();
    std::exception_ptr failure;
    try {
        if (action.startsWith(u"react:"_s)) {
            const QString emoji = action.mid(6);
            bool given = false;
            for (const Reaction& r : std::as_const(message.reactions)) {
                given = given || (r.mine && r.emoji == emoji);
            }
            // Sending the empty text takes one's reaction back.
            const QString sent = given ? QString() : emoji;
            Message record = co_await service()->react(message.id, sent);
            if (!self || !store()) {
                co_return std::nullopt;
            }
            const Chat* chat = store()->chat(chatId_);
            if (chat && chat->isSecret()) {
                record = record.copyWith(message.text, message.mediaName, std::nullopt,
                                         std::nullopt, message.locked);
            }
            store()->replaceMessage(std::move(record));
        } else if (action == "reply"_L1) {
            replyTo_ = message;
            updateBanner();
            bar_->field()->setFocus();
        } else if (action == "copy"_L1) {
            QApplication::clipboard()->setText(message.text);
            snack(this, t(u"Copied — paste it anywhere."_s));
        } else if (action == "share"_L1) {
            co_await shareOut(message);
        } else if (action == "forward"_L1) {
            if (hooks().forward) {
                hooks().forward(this, message);
            }
        } else if (action == "star"_L1) {
            const bool starred = co_await service()->star(message.id);
            if (self && store()) {
                if (const Message* now = find(message.id)) {
                    store()->replaceMessage(
                        now->copyWith(std::nullopt, std::nullopt, std::nullopt, starred));
                }
            }
        } else if (action == "edit"_L1) {
            editing_ = message;
            replyTo_.reset();
            bar_->field()->setText(message.text);
            updateBanner();
            bar_->field()->setFocus();
        } else if (action == "info"_L1) {
            co_await info(message);
        } else if (action == "external"_L1) {
            co_await external(message);
        } else if (action == "report"_L1) {
            co_await report(message);
        } else if (action == "delete"_L1) {
            co_await remove(message, mine);
        } else if (action == "goto"_L1) {
            jumpTo(message.id);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await showApiError(self.data(), failure);
    }
    if (!self) {
        co_return std::nullopt;
    }
    if (const Message* now = find(message.id)) {
        co_return *now;
    }
    co_return std::nullopt;
}

QCoro::Task<> ChatScreen::remove(Message message, bool mine) {
    QPointer self(this);
    const bool everyone = canDeleteForEveryone(message, mine, QDateTime::currentDateTimeUtc());
    QList<Choice> choices;
    if (everyone) {
        choices.append({u"everyone"_s, t(u"Delete for everyone"_s)});
    }
    choices.append({u"me"_s, t(u"Delete for me"_s)});
    choices.append({u"cancel"_s, t(u"Cancel"_s)});
    const QString title = t(u"Delete message?"_s);
    const auto choice = co_await showDialog(this, title, QString(), choices);
    if (!self || !choice || *choice == "cancel"_L1) {
        co_return;
    }
    const bool forEveryone = *choice == "everyone"_L1;
    co_await service()->deleteMessage(message.id, forEveryone);
    if (!self || !store()) {
        co_return;
    }
    if (forEveryone) {
        co_await store()->syncNow();
    } else {
        store()->removeLocal(chatId_, message.id);
    }
}

QCoro::Task<> ChatScreen::report(Message message) {
    QPointer self(this);
    const auto reason = co_await askReason();
    if (!reason || !self || !store()) {
        co_return;
    }
    const Chat* chat = store()->chat(chatId_);
    if (chat && chat->isSecret()) {
        const auto consent = co_await showDialog(
            this, t(u"Report this message?"_s), reportConsentText(),
            choices2(u"cancel"_s, t(u"Cancel"_s), u"send"_s, t(u"Send report"_s)));
        if (!self || consent != u"send"_s || !shown()) {
            co_return;
        }
        co_await service()->report(chatId_, *reason, message.id, message.text);
    } else {
        co_await service()->report(chatId_, *reason, message.id);
    }
    if (self && shown()) {
        snack(this, t(u"Reported. Thank you — the platform owner will review it."_s));
    }
}

QCoro::Task<> ChatScreen::external(Message message) {
    QPointer self(this);
    const QList<Bridge> bridges = co_await service()->bridges();
    if (!self || !shown()) {
        co_return;
    }
    QList<Choice> choices;
    for (const Bridge& b : bridges) {
        choices.append(
            {u"bridge:"_s + b.name,
             b.label + u"\n"_s + t(b.enabled ? u"Ready"_s : u"Coming soon — use Share for now"_s)});
    }
    choices.append({u"share"_s, t(u"Share to other apps"_s)});
    QPointer<Overlay> overlay =
        new Overlay(window(), Overlay::Place::bottom, t(u"Send outside Tovio"_s), {}, choices);
    overlay->setObjectName(u"externalSheet"_s);
    for (const Bridge& b : bridges) {
        if (auto* button = overlay->panel()->findChild<QPushButton*>(u"bridge:"_s + b.name)) {
            button->setEnabled(b.enabled);
        }
    }
    const auto picked = co_await waitOverlay(overlay);
    if (!picked || !self || !shown()) {
        co_return;
    }
    if (*picked == "share"_L1) {
        co_await shareOut(message);
        co_return;
    }
    const QString name = picked->mid(7);
    Bridge bridge;
    for (const Bridge& b : bridges) {
        if (b.name == name) {
            bridge = b;
        }
    }
    QPointer<Overlay> ask =
        new Overlay(window(), Overlay::Place::centre, bridge.label, {},
                    choices2(u"cancel"_s, t(u"Cancel"_s), u"send"_s, t(u"Send"_s)));
    ask->setObjectName(u"externalAddress"_s);
    auto* field = new QLineEdit(ask->panel());
    field->setObjectName(u"address"_s);
    field->setPlaceholderText(bridge.address.isEmpty() ? t(u"To"_s) : t(bridge.address));
    static_cast<QVBoxLayout*>(ask->panel()->layout())->insertWidget(1, field);
    field->show();  // added after the dialog was shown
    refit(ask, false);
    field->setFocus();
    auto typed = std::make_shared<QString>();
    QObject::connect(field, &QLineEdit::textChanged, field,
                     [typed](const QString& text) { *typed = text.trimmed(); });
    const auto choice = co_await waitOverlay(ask);
    const QString address = *typed;
    if (!self || choice != u"send"_s || address.isEmpty()) {
        co_return;
    }
    const QJsonObject answer = co_await service()->sendExternal(message.id, bridge.name, address);
    if (self && shown()) {
        snack(this, t(answer.value(u"detail"_s).toString()));
    }
}

QCoro::Task<> ChatScreen::info(Message message) {
    QPointer self(this);
    const QList<ReceiptRow> rows = co_await service()->info(message.id);
    if (!self || !shown()) {
        co_return;
    }
    QPointer<Overlay> overlay = new Overlay(window(), Overlay::Place::centre, t(u"Message info"_s),
                                            {}, choices2(u"close"_s, t(u"Close"_s)));
    overlay->setObjectName(u"messageInfo"_s);
    auto* list = new QWidget(overlay->panel());
    list->setObjectName(u"receipts"_s);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    for (const ReceiptRow& row : rows) {
        column->addWidget(new ReceiptLine(row));
    }
    static_cast<QVBoxLayout*>(overlay->panel()->layout())->insertWidget(1, list);
    list->show();  // added after the dialog was shown
    refit(overlay, false);
    co_await waitOverlay(overlay);
}

QCoro::Task<QByteArray> ChatScreen::fileBytes(Message message) {
    const Chat* chat = store() ? store()->chat(message.chatId) : nullptr;
    if (chat && chat->isSecret()) {
        co_return co_await store()->secretFile(message);
    }
    co_return co_await services().api->bytes(message.mediaUrl);
}

QCoro::Task<> ChatScreen::shareOut(Message message) {
    QPointer self(this);
    QByteArray bytes;
    if (!message.mediaUrl.isEmpty()) {
        bytes = co_await fileBytes(message);
        if (!self) {
            co_return;
        }
    }
    if (hooks().share) {
        hooks().share(this, message.text, bytes);
    }
}

QCoro::Task<> ChatScreen::openDocument(Message message) {
    QPointer self(this);
    std::exception_ptr failure;
    try {
        const QByteArray bytes = co_await fileBytes(message);
        if (!self || !shown()) {
            co_return;
        }
        const QString path =
            askSavePath(this, message.mediaName.isEmpty() ? u"document"_s : message.mediaName);
        if (path.isEmpty()) {
            co_return;
        }
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
            throw std::runtime_error("cannot write the file");
        }
        out.close();
        if (self && shown()) {
            snack(this, t(u"Saved"_s));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await showApiError(self.data(), failure);
    }
}

void ChatScreen::showReactions(const Message& message) {
    QList<Choice> rows;
    for (const Reaction& r : message.reactions) {
        for (const QString& user : r.by) {
            rows.append({u"r"_s + QString::number(rows.size()), r.emoji + u"   "_s + name(user)});
        }
    }
    auto* overlay = new Overlay(window(), Overlay::Place::bottom, QString(), QString(), rows);
    overlay->setObjectName(u"reactionsSheet"_s);
    waitOverlay(overlay);
}

void ChatScreen::openGallery(const Message& message) {
    if (!hooks().gallery || !store()) {
        return;
    }
    const QList<Message>* list = store()->messages(chatId_);
    const Chat* chat = store()->chat(chatId_);
    const bool secret = chat && chat->isSecret();
    QList<Message> items;
    int start = -1;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const Message& m : list ? *list : QList<Message>()) {
        if (m.mediaUrl.isEmpty() || (m.kind != "image"_L1 && m.kind != "video"_L1) || m.deleted ||
            (m.expiresAt && *m.expiresAt < now) || m.pending || m.locked) {
            continue;
        }
        if (m.id == message.id) {
            start = int(items.size());
        }
        items.append(m);
    }
    if (start < 0) {
        items = {message};
        start = 0;
    }
    hooks().gallery(this, items, start, secret);
}

}  // namespace tovio
