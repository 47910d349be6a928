/*
 * Builds and updates the header row of an open chat: back button, a tappable title area with
 * avatar, name, lock, timer and state line, the call buttons and the menu. show fills it from a
 * Chat plus the store's typing data, and clear empties it. The full name is kept in fullTitle_ and
 * re-elided by fitTitle on every resize. The buttons emit signals or place calls through
 * ChatService, handing a placed call to the host only while the context is still shown.
 */
#include "screens/chat_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "api/chat_service.h"
#include "i18n/i18n.h"
#include "screens/chat_context.h"
#include "ui/metrics.h"
#include "ui/nav.h"
#include "ui/theme.h"
#include "utils/chat_format.h"
#include "widgets/avatar.h"
#include "widgets/chat_icons.h"
#include "widgets/icons.h"

namespace tovio {

using namespace Qt::StringLiterals;

namespace {

// The header's title area: a tap opens the chat's info.
class TitleArea : public QWidget {
  public:
    std::function<void()> onTap;

  protected:
    // Fires on a left-button release inside the area, so a press dragged out of it does not count
    // as a tap. With no onTap set, nothing happens.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            onTap) {
            onTap();
        }
    }
};

QToolButton* iconButton(const QString& name) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setProperty("kind", "icon");
    button->setIconSize(QSize(metrics::kIconSize, metrics::kIconSize));
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// Places the call and hands it to the host, which shows it.
QCoro::Task<> placeCall(std::shared_ptr<ChatContext> context, bool video) {
    // The shared_ptr keeps the context alive across the await. Failures of startCall propagate to
    // the caller. After a success, the call goes to the host only if the chat is still shown.
    ChatService* service = context->service();
    if (!service) {
        co_return;
    }
    const CallInfo placed = co_await service->startCall(context->chatId(), video);
    if (context->shown()) {
        context->host().call(context->screen(), placed);
    }
}

}  // namespace

// embedded hides the back arrow and uses a different left inset. The call buttons start hidden and
// the menu visible until show or clear decide.
ChatHeader::ChatHeader(std::shared_ptr<ChatContext> context, bool embedded, QWidget* parent)
    : QWidget(parent),
      context_(std::move(context)),
      back_(iconButton(u"back"_s)),
      titleArea_(new TitleArea),
      avatar_(new Avatar(metrics::kChatAvatar)),
      lock_(new QLabel),
      title_(new QLabel),
      timer_(new QLabel),
      subtitle_(new QLabel),
      videoCall_(iconButton(u"videoCall"_s)),
      voiceCall_(iconButton(u"voiceCall"_s)),
      menu_(iconButton(u"chatMenu"_s)) {
    setObjectName(u"titleBar"_s);
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(metrics::kChatHeaderHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(embedded ? metrics::kChatHeaderInset : metrics::kChatHeaderBackInset, 0,
                            metrics::kChatHeaderGap, 0);
    row->setSpacing(metrics::kChatHeaderGap);
    back_->setVisible(!embedded);
    connect(back_, &QToolButton::clicked, this, &ChatHeader::backPressed);
    row->addWidget(back_);

    titleArea_->setObjectName(u"titleArea"_s);
    auto* titleRow = new QHBoxLayout(titleArea_);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(metrics::kChatTitleGap);
    titleRow->addWidget(avatar_);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(0);
    auto* first = new QHBoxLayout;
    first->setSpacing(metrics::kChatTitleLineGap);
    first->addWidget(lock_);
    title_->setObjectName(u"chatTitle"_s);
    first->addWidget(title_, 1);
    timer_->setObjectName(u"chatTimer"_s);
    first->addWidget(timer_);
    lines->addLayout(first);
    subtitle_->setObjectName(u"chatSubtitle"_s);
    lines->addWidget(subtitle_);
    titleRow->addLayout(lines, 1);
    // The info page opens from the title once the app has one.
    if (context_->offers(ChatScreenHost::Feature::chatInfo)) {
        titleArea_->setCursor(Qt::PointingHandCursor);
        // The cast holds because titleArea_ is created as a TitleArea in the initializer list.
        // Without the chatInfo feature, onTap stays empty and taps do nothing.
        static_cast<TitleArea*>(titleArea_)->onTap = [this] { emit titleTapped(); };
    }
    row->addWidget(titleArea_, 1);

    connect(videoCall_, &QToolButton::clicked, this, [this] { call(true); });
    connect(voiceCall_, &QToolButton::clicked, this, [this] { call(false); });
    connect(menu_, &QToolButton::clicked, this, &ChatHeader::menuPressed);
    row->addWidget(videoCall_);
    row->addWidget(voiceCall_);
    row->addWidget(menu_);
    videoCall_->hide();
    voiceCall_->hide();

    // Icons follow theme changes here. Texts are not connected to language changes in this
    // constructor and are set through the public retranslate.
    connect(&themeChanges(), &Notifier::changed, this, &ChatHeader::restyle);
    restyle();
    retranslate();
}

void ChatHeader::restyle() {
    const HudTheme& theme = currentTheme();
    back_->setIcon(makeIcon(Icon::back, &HudTheme::onSurface));  // as on every other page
    videoCall_->setIcon(makeChatIcon(ChatIcon::videoCall, theme.onSurface));
    voiceCall_->setIcon(makeChatIcon(ChatIcon::voiceCall, theme.onSurface));
    menu_->setIcon(makeChatIcon(ChatIcon::more, theme.onSurface));
    lock_->setPixmap(chatIconPixmap(ChatIcon::lock, metrics::kChatLockIcon, theme.accent));
}

void ChatHeader::retranslate() {
    videoCall_->setToolTip(t(u"Video call"_s));
    videoCall_->setAccessibleName(t(u"Video call"_s));
    voiceCall_->setToolTip(t(u"Voice call"_s));
    voiceCall_->setAccessibleName(t(u"Voice call"_s));
    back_->setToolTip(t(u"Back"_s));
    back_->setAccessibleName(t(u"Back"_s));
    menu_->setAccessibleName(t(u"More options"_s));
}

void ChatHeader::fitTitle() {
    // Elides on the right to the header's width minus a reserve, never below kChatTitleMin.
    // Because fullTitle_ keeps the untouched name, each resize cuts from the whole text rather
    // than an already shortened one.
    title_->setText(title_->fontMetrics().elidedText(
        fullTitle_, Qt::ElideRight,
        std::max(metrics::kChatTitleMin, width() - metrics::kChatTitleReserve)));
}

void ChatHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitTitle();
}

// Empties the texts and hides the lock, timer, call buttons and menu. The avatar and back arrow
// are left as they are.
void ChatHeader::clear() {
    fullTitle_.clear();
    title_->clear();
    subtitle_->clear();
    lock_->hide();
    timer_->hide();
    videoCall_->hide();
    voiceCall_->hide();
    menu_->hide();
}

void ChatHeader::show(const Chat& chat) {
    menu_->show();
    avatar_->set(chat.avatar, chat.title, chat.isGroup(), chat.online);
    lock_->setVisible(chat.secret.has_value());
    fullTitle_ = chat.title;
    fitTitle();
    // The timer shows only for a secret chat with a positive ttl; a ttl of 0 hides it.
    const bool timed = chat.secret && chat.secret->ttl > 0;
    timer_->setVisible(timed);
    if (timed) {
        timer_->setText(u"⏱ "_s + timerLabel(chat.secret->ttl));
    }
    // Without a state line the title has the header's height to itself, centred in it.
    subtitle_->setText(stateLine(chat));
    subtitle_->setVisible(!subtitle_->text().isEmpty());
    const ChatStore* store = context_->store();
    // lively is true when anyone is typing in this chat or the chat is online. The style is
    // re-polished only when the value flips, because a stylesheet does not re-match a dynamic
    // property until the widget is polished again.
    const bool lively = (store && !store->typing().value(chat.id).isEmpty()) || chat.online;
    if (subtitle_->property("lively").toBool() != lively) {
        subtitle_->setProperty("lively", lively);
        subtitle_->style()->unpolish(subtitle_);
        subtitle_->style()->polish(subtitle_);
    }
    // Calls are offered once the app can hold one.
    const bool calls = context_->offers(ChatScreenHost::Feature::calls) && canCall(chat);
    videoCall_->setVisible(calls);
    voiceCall_->setVisible(calls);
}

// Typing takes precedence. After that, a direct chat shows presence and a group shows the member
// names from the context, falling back to a member count. For example, two users typing in a group
// give "A, B typing…", with each name resolved through context_->name.
QString ChatHeader::stateLine(const Chat& chat) const {
    const ChatStore* store = context_->store();
    const QStringList typingNow = store ? store->typing().value(chat.id) : QStringList();
    const bool group = chat.isGroup();
    if (!typingNow.isEmpty()) {
        if (!group) {
            return t(u"typing…"_s);
        }
        QStringList shownNames;
        for (const QString& user : typingNow) {
            shownNames << context_->name(user);
        }
        return shownNames.join(u", "_s) + u' ' + t(u"typing…"_s);
    }
    if (!group) {
        return presence(chat.online, chat.lastSeen);
    }
    if (!context_->names().isEmpty()) {
        return QStringList(context_->names().values()).join(u", "_s);
    }
    // Reached only for a group whose names map is empty; for example, 12 members give "12
    // members".
    return QString::number(chat.membersCount) + u' ' + t(u"members"_s);
}

bool ChatHeader::canCall(const Chat& chat) {
    if (chat.isGroup() || chat.blocked || chat.blockedMe ||
        (chat.secret && !chat.secret->active())) {
        return false;
    }
    return chat.other.has_value();
}

QCoro::Task<> ChatHeader::call(bool video) {
    // The screen is held as a QPointer taken before the await. Any failure of placeCall is handled
    // by succeedsOrShowsError together with that screen.
    const QPointer<QWidget> screen = context_->screen();
    co_await succeedsOrShowsError(screen, placeCall(context_, video));
}

}  // namespace tovio
