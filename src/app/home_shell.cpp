/*
 * Builds the signed-in user's main view: a tab page (chats, status, settings) with a title bar and
 * a bottom navigation bar, beside which, from `kWideFrom` wide, a divider and a pane show the open
 * chat or a placeholder. The shell owns this user's `ChatStore`, feeds it from the local cache
 * when that cache is this user's, and gives every chat screen it creates the same `ShellChatHost`,
 * whose drafts feed the list. Store changes update the unread badge and open incoming calls, and
 * the store runs only while the app is in the foreground. `open` puts a chat into the pane when
 * wide or pushes it as a page when narrow; resizes switch between the two through `applyLayout`
 * and `showPane`.
 */
#include "app/home_shell.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QSet>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/open_call.h"
#include "app/share_in.h"
#include "app/shell_chat_host.h"
#include "app/shell_keys.h"
#include "crypto/secret_keys.h"
#include "i18n/i18n.h"
#include "screens/chat_info_screen.h"
#include "screens/chat_list_model.h"
#include "screens/chat_screen.h"
#include "screens/chats_screen.h"
#include "screens/contacts_screen.h"
#include "screens/drafts.h"
#include "screens/settings_screen.h"
#include "screens/status_screen.h"
#include "screens/velk_apps_button.h"
#include "screens/velk_share_sheet.h"
#include "store/cache_feeder.h"
#include "store/chat_store.h"
#include "store/local_cache.h"
#include "store/session.h"
#include "ui/foreground.h"
#include "ui/icon_label.h"
#include "ui/metrics.h"
#include "ui/nav.h"
#include "ui/navigator.h"
#include "ui/services.h"
#include "ui/theme.h"
#include "ui/themed_icon.h"
#include "widgets/common.h"
#include "widgets/icons.h"
#include "widgets/title_bar.h"

namespace tovio {

namespace {

// Tab labels and icons are indexed by tab number 0–2, in the same order as the pages added to
// `tabs_` and the nav buttons.
constexpr const char* kTabLabels[] = {"Chats", "Status", "Settings"};
constexpr Icon kTabIcons[] = {Icon::chat, Icon::ringChart, Icon::gear};

// The right side of the wide layout when no chat is open.
QWidget* widePlaceholder() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addStretch();
    column->addWidget(new IconLabel(logoIcon(), metrics::kLogoLarge));
    column->addWidget(new GlowLabel(QStringLiteral("Tovio")), 0, Qt::AlignHCenter);
    auto* line = new QLabel(t(QStringLiteral("Message anyone on the platform — free.")));
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    column->addWidget(line);
    column->addSpacing(metrics::kSpaceL);
    column->addWidget(new IconLabel(makeIcon(Icon::lock, &HudTheme::muted), metrics::kIconSmall));
    auto* privacy =
        new QLabel(t(QStringLiteral("Messages are private to this chat and encrypted on our "
                                    "servers.")));
    privacy->setProperty("role", "muted");
    privacy->setAlignment(Qt::AlignCenter);
    privacy->setWordWrap(true);
    column->addWidget(privacy);
    column->addStretch();
    return new HudBackground(page);
}

// The open chat: the conversation screen, embedded beside the list or as a page of its own.
QWidget* chatPane(const std::shared_ptr<ChatScreenHost>& host, qint64 chatId, bool withBackArrow) {
    // The chat screen takes the negation of `withBackArrow`: false for a page of its own, true
    // beside the list.
    return new ChatScreen(chatId, !withBackArrow, host);
}

}  // namespace

HomeShell::HomeShell(QString user, QWidget* parent)
    : QWidget(parent), user_(std::move(user)), chatHost_(std::make_shared<ShellChatHost>()) {
    setObjectName(QStringLiteral("homeShell"));
    auto& shared = services();
    // The store gets two callbacks: one reports an expired session to the session, if there is
    // one; the other loads the secret keys, giving an empty pointer when prefs or protection are
    // missing.
    store_ = std::make_unique<ChatStore>(
        *shared.service, user_,
        []() -> QCoro::Task<> {
            if (auto* session = services().session) {
                session->expired();
            }
            co_return;
        },
        []() -> QCoro::Task<std::shared_ptr<SecretKeys>> {
            auto& s = services();
            if (!s.prefs || !s.protection) {
                co_return std::shared_ptr<SecretKeys>();
            }
            co_return std::shared_ptr<SecretKeys>(
                co_await SecretKeys::load(*s.prefs, *s.protection));
        });

    // The chats and drafts kept from the last run show at once.
    if (const auto cache = shared.session ? shared.session->cache() : nullptr;
        cache && cache->user() == user_) {
        // Only a cache belonging to this user feeds this store, so another user's kept chats never
        // show here.
        cacheFeeder_ = std::make_unique<CacheFeeder>(*store_, cache);
        // The predicate answers true only for a chat the store holds that is not secret; once the
        // store is gone or the chat is unknown, it answers false.
        chatHost_->drafts()->persistTo(cache,
                                       [store = QPointer<ChatStore>(store_.get())](qint64 id) {
                                           const Chat* chat = store ? store->chat(id) : nullptr;
                                           return chat && !chat->isSecret();
                                       });
    }

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    tabPage_ = buildTabPage();
    row->addWidget(tabPage_);
    // The list model is looked up among the chats screen's children; if none is found, the list
    // shows no drafts.
    if (auto* model = chats_->findChild<ChatListModel*>()) {
        // A weak pointer keeps the model's callback from holding the host alive; once the host is
        // gone, each row's draft text is empty.
        model->setDraftSource([host = std::weak_ptr<ChatScreenHost>(chatHost_)](qint64 id) {
            const auto shown = host.lock();
            const Drafts* drafts = shown ? shown->drafts() : nullptr;
            return drafts ? drafts->draft(id).text : QString();
        });
        chatHost_->drafts()->onChanged([model = QPointer<ChatListModel>(model)] {
            if (model) {
                model->refreshDrafts();
            }
        });
    }
    divider_ = new QFrame;
    divider_->setProperty("kind", "accentDivider");
    row->addWidget(divider_);
    pane_ = widePlaceholder();
    row->addWidget(pane_, 1);

    connect(store_.get(), &ChatStore::changed, this, &HomeShell::onStoreChanged);
    auto& foreground = Foreground::instance();
    // The store polls or syncs only while the app is in the foreground: resuming starts it and
    // pausing stops it.
    connect(&foreground, &Foreground::resumed, this, [this] { store_->start(); });
    connect(&foreground, &Foreground::paused, this, [this] { store_->stop(); });
    connect(&appLang(), &AppLang::changed, this, &HomeShell::retranslate);
    // A new theme polishes the tabs afresh: give the current one its weight again.
    connect(&themeChanges(), &Notifier::changed, this, [this] { setTab(tab_); });
    // The width here may be from before the window lays the shell out; `resizeEvent` corrects
    // `wide_` when the real size arrives.
    wide_ = width() >= kWideFrom;
    applyLayout();
    retranslate();

    // The store starts after its changed signal is connected, so its first change already reaches
    // the badge.
    store_->start();
    // The handler is removed again in the destructor; the QPointer covers a share that arrives in
    // between.
    ShareInbox::instance().setHandler(this,
                                      [self = QPointer<HomeShell>(this)](const VelkShare& share) {
                                          if (self) {
                                              self->shared(share);
                                          }
                                      });
    linkedShare();
    keys_ = new ShellKeys(this);
    // Published from the event loop, once the shell is part of the window.
    QTimer::singleShot(0, this, [this] {
        if (auto* scope = services().scope) {
            scope->attach(store_.get(),
                          [self = QPointer<HomeShell>(this)](QWidget* context, qint64 id) {
                              if (self) {
                                  self->open(context, id);
                              }
                          });
        }
    });
}

HomeShell::~HomeShell() {
    // A chat still open keeps its draft as it closes, after the store is gone: which chats may
    // keep one on disk is taken from the store now.
    QSet<qint64> keepable;
    // The set is captured by value, so the judge still answers after the store is destroyed.
    for (const Chat& chat : store_->chats()) {
        if (!chat.isSecret()) {
            keepable.insert(chat.id);
        }
    }
    chatHost_->drafts()->judgeBy([keepable](qint64 id) { return keepable.contains(id); });
    // Share handling, the store and the scope's hold on the store are all released while the store
    // still exists.
    ShareInbox::instance().stop(this);
    store_->stop();
    if (auto* scope = services().scope) {
        scope->detachQuietly(store_.get());
    }
}

QWidget* HomeShell::buildTabPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    bar_ = new TitleBar;
    auto* logo = new QWidget;
    auto* logoRow = new QHBoxLayout(logo);
    logoRow->setContentsMargins(metrics::kSpaceS, 0, 0, 0);
    logoRow->setSpacing(metrics::kLogoSpacing);
    auto* mark = new IconLabel(logoIcon(), metrics::kLogoMark);
    mark->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    logoRow->addWidget(mark);
    auto* name = new QLabel(QStringLiteral("Tovio"));
    name->setProperty("role", "appTitle");
    logoRow->addWidget(name);
    logoRow->addStretch();
    bar_->setTitleWidget(logo);
    language_ = new QToolButton;
    language_->setObjectName(QStringLiteral("language"));
    language_->setProperty("kind", "icon");
    language_->setIcon(makeIcon(Icon::translate, &HudTheme::onSurface));
    language_->setIconSize(QSize(metrics::kIconSize, metrics::kIconSize));
    language_->setPopupMode(QToolButton::InstantPopup);
    language_->setFocusPolicy(Qt::StrongFocus);
    languageMenu_ = new QMenu(language_);
    languageMenu_->setObjectName(QStringLiteral("languageMenu"));
    // One menu entry per app language, named by its code; `retranslate` compares that name with
    // the current code to tick the active one.
    for (const auto& language : appLanguages) {
        auto* action = languageMenu_->addAction(QString::fromUtf8(language.name));
        action->setObjectName(QLatin1String(language.code));
        connect(action, &QAction::triggered, this,
                [code = QLatin1String(language.code)] { setLang(code, services().prefs); });
    }
    language_->setMenu(languageMenu_);
    bar_->addAction(new VelkAppsButton);
    bar_->addAction(language_);
    column->addWidget(bar_);

    auto* body = new QWidget;
    tabs_ = new QStackedLayout(body);
    // The pages go in as 0 chats, 1 status, 2 settings, matching the tab arrays.
    chats_ = new ChatsScreen(store_.get());
    tabs_->addWidget(chats_);
    status_ = new StatusScreen;
    tabs_->addWidget(status_);
    settings_ = new SettingsScreen;
    tabs_->addWidget(settings_);
    auto* background = new HudBackground(body);
    column->addWidget(background, 1);

    // The button is a child of the background but not in any layout, so it floats over the pages;
    // the event filter installed below moves it whenever the background is resized.
    fab_ = new QPushButton(background);
    fab_->setObjectName(QStringLiteral("newChat"));
    fab_->setProperty("kind", "fab");
    fab_->setIcon(makeIcon(Icon::addComment, &HudTheme::onAccent));
    fab_->setIconSize(QSize(metrics::kFabIcon, metrics::kFabIcon));
    fab_->setFixedSize(metrics::kFab, metrics::kFab);
    connect(fab_, &QPushButton::clicked, this, [this] {
        if (auto* nav = Navigator::of(this)) {
            nav->push(new ContactsScreen(false, {}));
        }
    });
    background->installEventFilter(this);

    auto* navBar = new QWidget;
    navBar->setObjectName(QStringLiteral("navBar"));
    navBar->setAttribute(Qt::WA_StyledBackground);
    auto* navRow = new QHBoxLayout(navBar);
    navRow->setContentsMargins(metrics::kNavBarPaddingX, metrics::kNavBarPaddingY,
                               metrics::kNavBarPaddingX, metrics::kNavBarPaddingY);
    // The three items share the row equally (stretch 1 each).
    for (int i = 0; i < 3; ++i) {
        navRow->addWidget(navItem(i), 1);
    }
    column->addWidget(navBar);
    return page;
}

QToolButton* HomeShell::navItem(int index) {
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("tab") + QString::number(index));
    button->setProperty("kind", "navItem");
    button->setCheckable(true);
    // Auto-exclusive keeps one item checked when the user clicks; `setTab` also sets the checks
    // itself for changes that come from code.
    button->setAutoExclusive(true);
    button->setChecked(index == tab_);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(metrics::kNavIcon, metrics::kNavIcon));
    button->setFocusPolicy(Qt::StrongFocus);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(button, &QToolButton::clicked, this, [this, index] { setTab(index); });
    navButtons_[index] = button;
    if (index == 0) {
        // The unread badge sits on the Chats item as a child widget, placed by `placeBadge`.
        badge_ = new QLabel(button);
        badge_->setObjectName(QStringLiteral("chatsBadge"));
        badge_->setAlignment(Qt::AlignCenter);
        badge_->setProperty("kind", "badge");
        badge_->hide();
        // The badge follows the icon when the bar is laid out again at a new width.
        button->installEventFilter(this);
    }
    return button;
}

void HomeShell::setTab(int tab) {
    // Any index is forced into 0–2, for example 5 becomes 2 and −1 becomes 0.
    tab_ = std::clamp(tab, 0, 2);
    tabs_->setCurrentIndex(tab_);
    for (int i = 0; i < 3; ++i) {
        navButtons_[i]->setChecked(i == tab_);
        navButtons_[i]->setIcon(
            makeIcon(kTabIcons[i], i == tab_ ? &HudTheme::accent : &HudTheme::muted));
        QFont font = navButtons_[i]->font();
        font.setWeight(i == tab_ ? QFont::ExtraBold : QFont::Medium);
        navButtons_[i]->setFont(font);
    }
    // The new-chat button belongs only to the Chats tab; raising it keeps it above the stacked
    // pages.
    fab_->setVisible(tab_ == 0);
    fab_->raise();
}

void HomeShell::retranslate() {
    for (int i = 0; i < 3; ++i) {
        const QString label = t(QLatin1String(kTabLabels[i]));
        navButtons_[i]->setText(label);
        navButtons_[i]->setAccessibleName(label);
    }
    const QString language = t(QStringLiteral("Language"));
    language_->setToolTip(language);
    language_->setAccessibleName(language);
    const QString current = appLang().code();
    for (auto* action : languageMenu_->actions()) {
        const bool ticked = action->objectName() == current;
        // An unticked language keeps an empty icon's room, so the names line up.
        action->setIcon(ticked ? makeIcon(Icon::check, &HudTheme::accent)
                               : themedIcon([](QPainter&, const QRectF&, const HudTheme&) {}));
        action->setIconVisibleInMenu(true);
    }
    const QString newChat = t(QStringLiteral("New chat"));
    fab_->setToolTip(newChat);
    fab_->setAccessibleName(newChat);
    // Re-running `setTab` and `onStoreChanged` renews fonts and icons and rewrites the badge text
    // and its accessible description in the new language.
    setTab(tab_);
    onStoreChanged();
}

void HomeShell::onStoreChanged() {
    const qint64 unread = store_->totalUnread();
    // With no unread the badge hides; otherwise it shows `badgeText` of the count. Setting its
    // minimum width to its height keeps a single digit from leaving it narrower than it is tall.
    badge_->setVisible(unread > 0);
    badge_->setText(badgeText(unread));
    badge_->adjustSize();
    badge_->setMinimumWidth(badge_->height());
    placeBadge();
    navButtons_[0]->setAccessibleDescription(unread > 0 ? badgeText(unread) : QString());
    // Every store change checks for new incoming calls.
    ringIfCalled();
}

void HomeShell::placeBadge() {
    // The badge goes just right of the button's centre, 2 px from the top: a 120 px wide button
    // puts it at (66, 2).
    badge_->move(navButtons_[0]->width() / 2 + 6, 2);
}

void HomeShell::ringIfCalled() {
    for (const auto& call : store_->calls()) {
        // Only a ringing incoming call for this device that has not been handled yet opens;
        // `rung_` keeps the repeated store changes from opening the same call twice.
        if (call.outgoing || call.state != CallState::ringing || !call.here ||
            rung_.contains(call.id)) {
            continue;
        }
        rung_.insert(call.id);
        // Opening is posted to the event loop with a copy of the call, and happens only while
        // `Navigator::shows` answers true for this shell.
        QTimer::singleShot(0, this, [self = QPointer<HomeShell>(this), call] {
            if (self && Navigator::shows(self)) {
                openCall(self, call);
            }
        });
    }
}

void HomeShell::open(QWidget* context, qint64 chatId) {
    auto* nav = Navigator::of(this);
    // In the wide layout the chat is selected, the Chats tab is shown, the pane is rebuilt only
    // for a different chat, and the navigator returns to its first page so the pane is visible.
    if (wide_) {
        // The chat already shown beside the list stays as it is, with what is typed in it.
        const auto* shown = qobject_cast<ChatScreen*>(pane_);
        selectedChat_ = chatId;
        setTab(0);
        if (!shown || shown->chatId() != chatId) {
            showPane();
        }
        if (nav) {
            nav->popToFirst();
        }
        return;
    }
    // Nor is a chat page pushed again over itself.
    const auto* top = nav ? qobject_cast<ChatScreen*>(nav->top()) : nullptr;
    // In the narrow layout the chat is pushed as a page unless the top page already shows that
    // same chat.
    if (nav && (!top || top->chatId() != chatId)) {
        nav->push(chatPane(chatHost_, chatId, true));
    }
    Q_UNUSED(context);
}

void HomeShell::shared(const VelkShare& share) {
    // Posted to the event loop, and dropped when the shell is gone or not what the navigator
    // shows. The chat picked in the sheet is then opened through `open`.
    QTimer::singleShot(0, this, [self = QPointer<HomeShell>(this), share] {
        if (!self || !Navigator::shows(self)) {
            return;
        }
        if (auto* nav = Navigator::of(self)) {
            nav->popToFirst();
        }
        showShareInSheet(self.data(), self->store(), share, [self](qint64 chatId) {
            if (self) {
                self->open(self, chatId);
            }
        });
    });
}

void HomeShell::linkedShare() {
    // The flag is static, so a shell built later in the same run, after a user switch, does not
    // handle the link again.
    static bool handled = false;  // once per run, whichever shell comes first
    if (handled) {
        return;
    }
    handled = true;
    const VelkLinkIn link = initialVelkLink();
    const QString text = link.params.value(QStringLiteral("text")).trimmed();
    // Only a "share" link with text that is not blank after trimming is passed on; text of spaces
    // alone does nothing.
    if (link.kind == QLatin1String("share") && !text.isEmpty()) {
        shared(VelkShare{text, {}});
    }
}

void HomeShell::showPane() {
    // Only a chat on screen is open: a narrow window keeps the selection but not the chat.
    auto* replacement =
        selectedChat_ && wide_ ? chatPane(chatHost_, *selectedChat_, false) : widePlaceholder();
    // `replaceWidget` returns the layout item that held the old widget; the item is deleted now
    // and the old widget later.
    delete layout()->replaceWidget(pane_, replacement);
    pane_->deleteLater();
    pane_ = replacement;
    static_cast<QHBoxLayout*>(layout())->setStretchFactor(pane_, 1);
    pane_->setVisible(wide_);
    // The list highlights the selected chat only in the wide layout.
    chats_->setSelected(wide_ ? selectedChat_ : std::nullopt);
}

void HomeShell::applyLayout() {
    if (wide_) {
        // Wide gives the list its fixed width; narrow lifts both limits so the tab page fills the
        // shell.
        tabPage_->setFixedWidth(kListWidth);
    } else {
        tabPage_->setMinimumWidth(0);
        tabPage_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    divider_->setVisible(wide_);
    const auto* shown = qobject_cast<ChatScreen*>(pane_);
    // A pane showing a chat is rebuilt when the layout is narrow or the chat is not the selected
    // one; a placeholder is rebuilt when the layout is wide and a chat is selected. Widening with
    // chat 7 selected and the placeholder shown builds chat 7.
    if (shown ? !wide_ || shown->chatId() != selectedChat_ : wide_ && selectedChat_) {
        showPane();
    } else {
        pane_->setVisible(wide_);
        chats_->setSelected(wide_ ? selectedChat_ : std::nullopt);
    }
}

void HomeShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The layout changes only when the width crosses `kWideFrom`.
    const bool wide = event->size().width() >= kWideFrom;
    if (wide != wide_) {
        wide_ = wide;
        applyLayout();
    }
    // Each resize also resizes and re-places the badge.
    onStoreChanged();
}

void HomeShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    onStoreChanged();
}

bool HomeShell::eventFilter(QObject* watched, QEvent* event) {
    // The badge follows the Chats item whenever that item is resized.
    if (badge_ && watched == navButtons_[0] && event->type() == QEvent::Resize) {
        placeBadge();
    }
    if (fab_ && watched == fab_->parentWidget() && event->type() == QEvent::Resize) {
        auto* area = fab_->parentWidget();
        // The button keeps 20 px from the right and bottom edges: a 400×600 area and a 56 px
        // button put it at (324, 524).
        fab_->move(area->width() - fab_->width() - 20, area->height() - fab_->height() - 20);
        fab_->raise();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tovio
