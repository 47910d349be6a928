/*
 * Shows and edits the details of one chat: a header card with picture, name and presence, an about
 * card, mute and admins-only switches, groups in common, the member list, and block, report and
 * exit actions. The constructor builds every card once. load fetches the chat, plus the other user
 * for a direct chat, and apply stores the result. showChat then fills the cards and switches the
 * stack from the spinner to the scroll area. Actions go through run, which shows errors, syncs the
 * store and reloads the details; after each await, async steps check the screen still exists and
 * is shown by its navigator.
 */
#include "screens/chat_info_screen.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>

#include "i18n/i18n.h"
#include "screens/contacts_screen.h"
#include "screens/person_list_model.h"
#include "screens/person_row_delegate.h"
#include "store/chat_store.h"
#include "ui/ask_dialog.h"
#include "ui/metrics.h"
#include "ui/nav.h"
#include "ui/navigator.h"
#include "ui/services.h"
#include "ui/sheet.h"
#include "ui/theme.h"
#include "utils/chat_format.h"
#include "widgets/avatar.h"
#include "widgets/chat_icons.h"
#include "widgets/common.h"
#include "widgets/info_tile.h"
#include "widgets/pickers.h"
#include "widgets/title_bar.h"

namespace tovio {

namespace {

// Dereferences services().service without a check, so the service must be set while this screen
// exists.
ChatService& service() {
    return *services().service;
}

// Null when there is no scope; callers skip store work in that case.
ChatStore* currentStore() {
    auto* scope = services().scope;
    return scope ? scope->store() : nullptr;
}

// Returns the card and hands back its inner column through the out-parameter, so each section can
// add rows to it.
QFrame* newCard(QVBoxLayout** column) {
    auto* frame = new QFrame;
    frame->setProperty("kind", "card");
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(4, 12, 4, 8);
    inner->setSpacing(2);
    *column = inner;
    return frame;
}

// Adds a bold, indented label to the column and returns it, so retranslate and showChat can set
// its text later.
QLabel* cardTitle(QVBoxLayout* column) {
    auto* label = new QLabel;
    label->setContentsMargins(12, 0, 12, 4);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    column->addWidget(label);
    return label;
}

// Changing a dynamic property alone does not make the stylesheet re-match, so the widget is
// unpolished and polished again.
void restyle(QWidget* widget, const char* role) {
    widget->setProperty("role", role);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

}  // namespace

ChatInfoScreen::ChatInfoScreen(qint64 chatId, QWidget* parent) : QWidget(parent), chatId_(chatId) {
    setObjectName(QStringLiteral("chatInfoScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new TitleBar;
    bar_->setBackVisible(true);
    column->addWidget(bar_);

    // Stack page 0 is the spinner and page 1 the scroll area. showChat picks the page by whether a
    // chat has been applied.
    auto* stackHolder = new QWidget;
    stack_ = new QStackedLayout(stackHolder);
    stack_->addWidget(centredSpinner());
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("chatInfoScroll"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("scrollBody"));
    auto* outer = new QHBoxLayout(body);
    outer->setContentsMargins(12, 12, 12, 24);
    auto* holder = new QWidget;
    holder->setMaximumWidth(metrics::kInfoMaxWidth);
    auto* cards = new QVBoxLayout(holder);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(metrics::kPageCardGap);
    // Stretches on both sides centre the card column, which stops growing at kInfoMaxWidth.
    outer->addStretch();
    outer->addWidget(holder, 100);
    outer->addStretch();
    scroll->setWidget(body);
    stack_->addWidget(scroll);
    column->addWidget(new HudBackground(stackHolder), 1);

    // 1. Header.
    QVBoxLayout* section = nullptr;
    auto* header = newCard(&section);
    header->setObjectName(QStringLiteral("headerCard"));
    section->setContentsMargins(16, 20, 16, 16);
    avatar_ = new Avatar(metrics::kInfoAvatar);
    avatar_->setObjectName(QStringLiteral("chatAvatar"));
    // Avatar clicks are caught in eventFilter, where a group admin's release opens the photo
    // picker.
    avatar_->installEventFilter(this);
    section->addWidget(avatar_, 0, Qt::AlignHCenter);
    auto* titleRow = new QHBoxLayout;
    titleRow->addStretch();
    title_ = new QLabel;
    title_->setObjectName(QStringLiteral("chatTitle"));
    title_->setProperty("role", "titleMedium");
    title_->setWordWrap(true);
    title_->setAlignment(Qt::AlignCenter);
    titleRow->addWidget(title_);
    renameButton_ = new QPushButton(QStringLiteral("✎"));
    renameButton_->setObjectName(QStringLiteral("renameGroup"));
    renameButton_->setProperty("kind", "text");
    connect(renameButton_, &QPushButton::clicked, this, [this] { rename(); });
    titleRow->addWidget(renameButton_);
    titleRow->addStretch();
    section->addLayout(titleRow);
    line_ = new QLabel;
    line_->setObjectName(QStringLiteral("chatLine"));
    line_->setProperty("role", "muted");
    line_->setAlignment(Qt::AlignCenter);
    section->addWidget(line_);
    presence_ = new QLabel;
    presence_->setObjectName(QStringLiteral("presence"));
    presence_->setAlignment(Qt::AlignCenter);
    section->addWidget(presence_);
    cards->addWidget(header);

    // 2. About.
    aboutCard_ = newCard(&section);
    aboutCard_->setObjectName(QStringLiteral("aboutCard"));
    aboutTitle_ = cardTitle(section);
    about_ = new QLabel;
    about_->setObjectName(QStringLiteral("aboutText"));
    about_->setWordWrap(true);
    about_->setContentsMargins(12, 0, 12, 4);
    about_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    section->addWidget(about_);
    cards->addWidget(aboutCard_);

    // 3. Settings.
    auto* settings = newCard(&section);
    mute_ = new InfoTile;
    mute_->setObjectName(QStringLiteral("muteSwitch"));
    mute_->setOn(false);
    connect(mute_, &InfoTile::flipped, this, [this](bool on) { setMuted(on); });
    section->addWidget(mute_);
    adminsOnly_ = new InfoTile;
    adminsOnly_->setObjectName(QStringLiteral("adminsOnlySwitch"));
    adminsOnly_->setOn(false);
    connect(adminsOnly_, &InfoTile::flipped, this, [this](bool on) { setAdminsOnly(on); });
    section->addWidget(adminsOnly_);
    privacy_ = new InfoTile;
    privacy_->setIcon(Icon::lock);
    privacy_->setInfoOnly(true);
    section->addWidget(privacy_);
    cards->addWidget(settings);

    // 4. Groups in common.
    commonCard_ = newCard(&section);
    commonCard_->setObjectName(QStringLiteral("commonCard"));
    commonTitle_ = cardTitle(section);
    // The common card's column is kept so showCommon can replace the rows below its title at index
    // 0.
    commonRows_ = section;
    cards->addWidget(commonCard_);

    // 5. Members.
    membersCard_ = newCard(&section);
    membersCard_->setObjectName(QStringLiteral("membersCard"));
    membersTitle_ = cardTitle(section);
    addMembers_ = new InfoTile;
    addMembers_->setObjectName(QStringLiteral("addMembers"));
    addMembers_->setIcon(Icon::addComment);
    addMembers_->setTone(InfoTile::Tone::accent);
    connect(addMembers_, &InfoTile::clicked, this, [this] { addMembers(); });
    section->addWidget(addMembers_);
    membersList_ = new QListView;
    membersList_->setObjectName(QStringLiteral("membersList"));
    membersList_->setUniformItemSizes(true);
    membersList_->setMouseTracking(true);
    membersList_->setSelectionMode(QAbstractItemView::NoSelection);
    // With scroll bars off, the list is sized to all its rows by setFixedHeight in showChat, and
    // the page's scroll area does the scrolling.
    membersList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    membersList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    membersList_->setFrameShape(QFrame::NoFrame);
    membersModel_ = new PersonListModel(membersList_);
    membersList_->setModel(membersModel_);
    membersList_->setItemDelegate(
        new PersonRowDelegate(metrics::kMemberRowHeight, metrics::kMemberAvatar, membersList_));
    // Each click passes the row's username on; tapMember decides whether anything happens.
    connect(membersList_, &QListView::clicked, this, [this](const QModelIndex& index) {
        tapMember(index.data(PersonListModel::UsernameRole).toString());
    });
    section->addWidget(membersList_);
    cards->addWidget(membersCard_);

    // 6. Actions.
    auto* actions = newCard(&section);
    block_ = new InfoTile;
    block_->setObjectName(QStringLiteral("blockTile"));
    block_->setIcon(ChatIcon::blocked);
    connect(block_, &InfoTile::clicked, this, [this] { toggleBlock(); });
    section->addWidget(block_);
    report_ = new InfoTile;
    report_->setObjectName(QStringLiteral("reportTile"));
    report_->setIcon(Icon::flag);
    report_->setTone(InfoTile::Tone::warning);
    connect(report_, &InfoTile::clicked, this, [this] { report(); });
    section->addWidget(report_);
    exit_ = new InfoTile;
    exit_->setObjectName(QStringLiteral("exitGroup"));
    exit_->setIcon(Icon::back);
    exit_->setTone(InfoTile::Tone::danger);
    connect(exit_, &InfoTile::clicked, this, [this] { exitGroup(); });
    section->addWidget(exit_);
    cards->addWidget(actions);
    cards->addStretch();

    // Both language and theme changes rerun retranslate, which ends in showChat, so all texts and
    // tones are rebuilt.
    connect(&appLang(), &AppLang::changed, this, &ChatInfoScreen::retranslate);
    connect(&themeChanges(), &Notifier::changed, this, &ChatInfoScreen::retranslate);
    retranslate();
    // load runs as an unawaited coroutine; the spinner shows until it applies a result.
    load();
}

// The signed-in user's name from the store, or an empty string when there is no store.
QString ChatInfoScreen::me() const {
    auto* store = currentStore();
    return store ? store->me() : QString();
}

// Both group and admin are false until load has applied a chat.
bool ChatInfoScreen::group() const {
    return chat_ && chat_->kind == ChatKind::group;
}

bool ChatInfoScreen::admin() const {
    return chat_ && chat_->myRole == QLatin1String("admin");
}

void ChatInfoScreen::retranslate() {
    bar_->setTitle(group() ? t(QStringLiteral("Group info")) : t(QStringLiteral("Contact info")));
    aboutTitle_->setText(t(QStringLiteral("About")));
    mute_->setTitle(t(QStringLiteral("Mute notifications")));
    adminsOnly_->setTitle(t(QStringLiteral("Only admins can send messages")));
    privacy_->setTitle(t(QStringLiteral("Privacy")));
    privacy_->setSubtitle(
        t(QStringLiteral("Messages are private to this chat and encrypted on our servers.")));
    addMembers_->setTitle(t(QStringLiteral("Add members")));
    renameButton_->setAccessibleName(t(QStringLiteral("Group name")));
    renameButton_->setToolTip(renameButton_->accessibleName());
    exit_->setTitle(t(QStringLiteral("Exit group")));
    showChat();
}

// Without a chat, only the spinner shows. Otherwise every card is refilled from chat_, members_,
// person_ and common_, so calling this again after a reload or a language change is enough to
// update the page.
void ChatInfoScreen::showChat() {
    if (!chat_) {
        stack_->setCurrentIndex(0);
        return;
    }
    const Chat& chat = *chat_;
    const bool isGroup = group();
    // Admin rights count only in groups, so a direct chat never shows the admin controls.
    const bool isAdmin = isGroup && admin();
    bar_->setTitle(isGroup ? t(QStringLiteral("Group info")) : t(QStringLiteral("Contact info")));
    avatar_->set(chat.avatar, chat.title, isGroup, false, true);
    avatar_->setCursor(isAdmin ? Qt::PointingHandCursor : Qt::ArrowCursor);
    avatar_->setFocusPolicy(isAdmin ? Qt::StrongFocus : Qt::NoFocus);
    avatar_->setAccessibleName(isAdmin ? t(QStringLiteral("Change photo")) : chat.title);
    title_->setText(chat.title);
    renameButton_->setVisible(isAdmin);
    if (isGroup) {
        // A group shows "Group · N members", counted from the loaded member list. A direct chat
        // shows @username and a presence line, styled accent when online. With neither, both lines
        // hide.
        line_->setText(t(QStringLiteral("Group")) + QStringLiteral(" · ") +
                       QString::number(members_.size()) + QLatin1Char(' ') +
                       t(QStringLiteral("members")));
        line_->setVisible(true);
        presence_->setVisible(false);
    } else if (person_) {
        line_->setText(QStringLiteral("@") + person_->username);
        line_->setVisible(true);
        presence_->setText(presence(person_->online, person_->lastSeen));
        restyle(presence_, person_->online ? "accent" : "muted");
        presence_->setVisible(!presence_->text().isEmpty());
    } else {
        line_->setVisible(false);
        presence_->setVisible(false);
    }

    // The about text comes from the group or from the other person; the card hides when the text
    // is empty.
    const QString aboutText = isGroup ? chat.about : (person_ ? person_->about : QString());
    about_->setText(aboutText);
    aboutCard_->setVisible(!aboutText.isEmpty());

    mute_->setOn(chat.muted);
    adminsOnly_->setOn(chat.adminsOnly);
    adminsOnly_->setVisible(isAdmin);

    showCommon();

    membersCard_->setVisible(isGroup);
    if (isGroup) {
        membersTitle_->setText(QString::number(members_.size()) + QLatin1Char(' ') +
                               t(QStringLiteral("members")));
        addMembers_->setVisible(isAdmin);
        QList<PersonRow> rows;
        rows.reserve(members_.size());
        const QString self = me();
        for (const Person& p : std::as_const(members_)) {
            PersonRow row = personRow(p, self);
            // A member without an about text gets no second line; admins are marked.
            if (p.about.isEmpty()) {
                row.line.clear();
            }
            if (p.role == QLatin1String("admin")) {
                row.mark = PersonRow::Mark::admin;
            }
            rows.append(std::move(row));
        }
        membersModel_->setRows(std::move(rows));
        // Every row shows without inner scrolling. If the row height were 56, six members would
        // give a 336-pixel list.
        membersList_->setFixedHeight(static_cast<int>(members_.size()) * metrics::kMemberRowHeight);
    }

    // Block shows only for direct chats, titled Unblock or Block plus the name and toned accent or
    // danger to match.
    block_->setVisible(!isGroup);
    if (!isGroup) {
        block_->setTitle(
            (chat.blocked ? t(QStringLiteral("Unblock")) : t(QStringLiteral("Block"))) +
            QLatin1Char(' ') + chat.title);
        block_->setTone(chat.blocked ? InfoTile::Tone::accent : InfoTile::Tone::danger);
    }
    report_->setTitle(isGroup ? t(QStringLiteral("Report group"))
                              : t(QStringLiteral("Report")) + QLatin1Char(' ') + chat.title);
    exit_->setVisible(isGroup);
    stack_->setCurrentIndex(1);
}

void ChatInfoScreen::showCommon() {
    // Rows from a previous call are removed while the title stays at index 0. deleteLater defers
    // deleting their buttons to the event loop.
    while (commonRows_->count() > 1) {
        auto* item = commonRows_->takeAt(1);
        if (auto* w = item->widget()) {
            w->deleteLater();
        }
        delete item;
    }
    // The card is shown only for a direct chat that has at least one group in common.
    const bool shown = !group() && !common_.isEmpty();
    commonCard_->setVisible(shown);
    if (!shown) {
        return;
    }
    commonTitle_->setText(QString::number(common_.size()) + QLatin1Char(' ') +
                          t(QStringLiteral("groups in common")));
    for (const CommonGroup& g : std::as_const(common_)) {
        auto* row = new QPushButton;
        // Each row is a button named after the group id. The avatar and name ignore the mouse so
        // the whole row takes the click, which opens that group's chat.
        row->setObjectName(QStringLiteral("common:") + QString::number(g.id));
        row->setProperty("kind", "row");
        row->setAccessibleName(g.title);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 6, 12, 6);
        auto* avatar = new Avatar(metrics::kGroupRowAvatar);
        avatar->set(QString(), g.title, true, false);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(avatar);
        auto* name = new QLabel(g.title);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(name, 1);
        row->setMinimumHeight(metrics::kGroupRowAvatar + 16);
        const qint64 id = g.id;
        connect(row, &QPushButton::clicked, this, [this, id] { openChat(this, id); });
        commonRows_->addWidget(row);
    }
}

// Fetches the chat and, for a non-group chat with another participant, also that user and the
// groups in common. The error is kept as an exception_ptr because co_await cannot appear inside a
// catch handler. It is shown only after checking that the screen is still alive and shown.
QCoro::Task<> ChatInfoScreen::load() {
    QPointer<ChatInfoScreen> self(this);
    std::exception_ptr failure;
    ChatDetail detail;
    std::optional<Person> person;
    QList<CommonGroup> common;
    try {
        detail = co_await service().chat(chatId_);
        if (detail.chat.kind != ChatKind::group && detail.chat.other) {
            UserDetail user = co_await service().user(*detail.chat.other);
            person = std::move(user.user);
            common = std::move(user.commonGroups);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !Navigator::shows(self)) {
        co_return;
    }
    if (failure) {
        co_await showApiError(self.data(), failure);
        co_return;
    }
    apply(std::move(detail), std::move(person), std::move(common));
}

void ChatInfoScreen::apply(ChatDetail detail, std::optional<Person> person,
                           QList<CommonGroup> common) {
    chat_ = std::move(detail.chat);
    members_ = std::move(detail.members);
    person_ = std::move(person);
    common_ = std::move(common);
    ++loads_;
    showChat();
}

// Runs one service action and reports whether it succeeded. On failure the error is shown and
// false is returned. On success the store syncs and the details reload so the page matches the
// server. If the screen went away, no error is shown and the result is only the action's outcome.
QCoro::Task<bool> ChatInfoScreen::run(QCoro::Task<QJsonObject> action) {
    QPointer<ChatInfoScreen> self(this);
    std::exception_ptr failure;
    try {
        co_await std::move(action);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !Navigator::shows(self)) {
        co_return !failure;
    }
    if (failure) {
        co_await showApiError(self.data(), failure);
        co_return false;
    }
    if (auto* store = currentStore()) {
        // The screen is checked again because syncNow is awaited; a screen that is gone by then
        // still reports success.
        co_await store->syncNow();
        if (!self || !Navigator::shows(self)) {
            co_return true;
        }
    }
    co_await load();
    co_return true;
}

// The yes choice carries the danger flag. Cancel, dismissal or any other answer give false.
QCoro::Task<bool> ChatInfoScreen::confirm(QString title, QString text, bool danger) {
    QList<Choice> choices;
    choices.append({QStringLiteral("cancel"), t(QStringLiteral("Cancel"))});
    choices.append({QStringLiteral("yes"), t(QStringLiteral("Yes")), danger});
    const std::optional<QString> answer = co_await showDialog(this, title, text, choices);
    co_return answer == QStringLiteral("yes");
}

void ChatInfoScreen::tapMember(const QString& username) {
    // Only an admin can open a member's menu, and never for their own row.
    if (!admin() || username == me()) {
        return;
    }
    for (const Person& p : std::as_const(members_)) {
        if (p.username == username) {
            memberMenu(p);
            return;
        }
    }
}

// person is taken by value so it survives the await in the coroutine frame. The chosen key
// ("admin", "unadmin" or "remove") is sent as the action to service().member.
QCoro::Task<> ChatInfoScreen::memberMenu(Person person) {
    QPointer<ChatInfoScreen> self(this);
    const bool isAdmin = person.role == QLatin1String("admin");
    QList<Choice> choices;
    choices.append(
        {isAdmin ? QStringLiteral("unadmin") : QStringLiteral("admin"),
         isAdmin ? t(QStringLiteral("Dismiss as admin")) : t(QStringLiteral("Make group admin"))});
    choices.append({QStringLiteral("remove"), t(QStringLiteral("Remove from group"))});
    const std::optional<QString> action =
        co_await showSheet(this, choices, person.name.isEmpty() ? person.username : person.name);
    if (!self || !Navigator::shows(self) || !action) {
        co_return;
    }
    co_await run(service().member(chatId_, person.username, *action));
}

QCoro::Task<> ChatInfoScreen::addMembers() {
    QPointer<ChatInfoScreen> self(this);
    auto* nav = Navigator::of(this);
    if (!nav) {
        co_return;
    }
    // Current members are excluded from the contact picker. A result that converts to an empty
    // list adds no one.
    QSet<QString> exclude;
    for (const Person& p : std::as_const(members_)) {
        exclude.insert(p.username);
    }
    const QVariant result = co_await nav->pushForResult(new ContactsScreen(true, exclude));
    if (!self || !Navigator::shows(self)) {
        co_return;
    }
    const QStringList chosen = result.toStringList();
    if (chosen.isEmpty()) {
        co_return;
    }
    co_await run(service().addMembers(chatId_, chosen));
}

QCoro::Task<> ChatInfoScreen::rename() {
    QPointer<ChatInfoScreen> self(this);
    if (!chat_) {
        co_return;
    }
    TextAsk ask;
    ask.title = t(QStringLiteral("Group name"));
    ask.value = chat_->title;
    ask.maxLength = 100;
    ask.cancel = t(QStringLiteral("Cancel"));
    ask.ok = t(QStringLiteral("Save"));
    ask.objectName = QStringLiteral("renameDialog");
    const std::optional<QString> answer = co_await askText(this, ask);
    if (!self || !Navigator::shows(self) || !answer) {
        co_return;
    }
    // The name is trimmed and a blank result is ignored, so only a non-blank title is sent as the
    // change.
    const QString title = answer->trimmed();
    if (title.isEmpty()) {
        co_return;
    }
    OrderedJson changes;
    changes.add(QStringLiteral("title"), title);
    co_await run(service().editGroup(chatId_, std::move(changes)));
}

QCoro::Task<> ChatInfoScreen::pickPhoto() {
    if (!group() || !admin()) {
        co_return;
    }
    // Only the first picked file is used. It must decode as an image from its bytes or, when it
    // has none, from its path before it is uploaded.
    const QList<UploadFile> files = pickMedia(this, false, false);
    if (files.isEmpty()) {
        co_return;
    }
    const UploadFile& file = files.first();
    const bool readable = file.bytes ? !QImage::fromData(*file.bytes).isNull()
                                     : (file.path && !QImage(*file.path).isNull());
    if (!readable) {
        snack(this, t(QStringLiteral("This picture can't be read. Choose another one.")));
        co_return;
    }
    co_await run(service().groupAvatar(chatId_, file));
}

// A one-key settings change. After a success, run reloads the details and showChat sets the switch
// from the server's chat.
QCoro::Task<> ChatInfoScreen::setMuted(bool muted) {
    OrderedJson changes;
    changes.add(QStringLiteral("muted"), muted);
    co_await run(service().settings(chatId_, std::move(changes)));
}

// admins_only goes through editGroup rather than settings, with the same reload on success.
QCoro::Task<> ChatInfoScreen::setAdminsOnly(bool on) {
    OrderedJson changes;
    changes.add(QStringLiteral("admins_only"), on);
    co_await run(service().editGroup(chatId_, std::move(changes)));
}

QCoro::Task<> ChatInfoScreen::toggleBlock() {
    QPointer<ChatInfoScreen> self(this);
    if (!chat_ || !chat_->other) {
        co_return;
    }
    // A copy is taken because chat_ may be replaced while the dialog is awaited.
    const Chat chat = *chat_;
    // Blocking asks for confirmation first; unblocking goes straight to the service. The flag sent
    // is the opposite of the current state.
    if (!chat.blocked) {
        const QString title =
            t(QStringLiteral("Block")) + QLatin1Char(' ') + chat.title + QLatin1Char('?');
        const QString text =
            t(QStringLiteral("Blocked contacts can't message you or see your Status."));
        const bool sure = co_await confirm(title, text, true);
        if (!self || !Navigator::shows(self) || !sure) {
            co_return;
        }
    }
    co_await run(service().block(*chat.other, !chat.blocked));
}

QCoro::Task<> ChatInfoScreen::report() {
    QPointer<ChatInfoScreen> self(this);
    if (!chat_) {
        co_return;
    }
    // other is copied before the dialog for the same reason and passed as is, null when the chat
    // has no other participant.
    const std::optional<QString> other = chat_->other;
    const QString title = t(QStringLiteral("Report?"));
    const QString text = t(QStringLiteral(
        "The platform owner will review this chat. Only the reported details are shared."));
    const bool sure = co_await confirm(title, text);
    if (!self || !Navigator::shows(self) || !sure) {
        co_return;
    }
    const QString reason = QStringLiteral("Reported from chat info");
    const bool done =
        co_await run(service().report(chatId_, reason, std::nullopt, std::nullopt, other));
    // The thank-you shows only when run reported success and the screen still exists.
    if (self && done) {
        snack(self, t(QStringLiteral("Reported. Thank you — the platform owner will review it.")));
    }
}

// Not routed through run: after leaving, the chat is removed from the store and the navigator
// returns to its first screen instead of reloading details for a chat the user has left.
QCoro::Task<> ChatInfoScreen::exitGroup() {
    QPointer<ChatInfoScreen> self(this);
    const QString title = t(QStringLiteral("Exit group?"));
    const QString text = t(QStringLiteral("You will stop receiving messages from this group."));
    const bool sure = co_await confirm(title, text, true);
    if (!self || !Navigator::shows(self) || !sure) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await service().leave(chatId_);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !Navigator::shows(self)) {
        co_return;
    }
    if (failure) {
        co_await showApiError(self.data(), failure);
        co_return;
    }
    if (auto* store = currentStore()) {
        store->removeChat(chatId_);
    }
    if (auto* nav = Navigator::of(this)) {
        nav->popToFirst();
    }
}

bool ChatInfoScreen::eventFilter(QObject* watched, QEvent* event) {
    // Only a group admin's mouse release on the avatar is consumed to pick a photo; every other
    // event is passed on as usual.
    if (watched == avatar_ && event->type() == QEvent::MouseButtonRelease && admin() && group()) {
        pickPhoto();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tovio
