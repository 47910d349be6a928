/*
 * Builds the settings page and keeps it in step with the server. The layout is a stacked layout
 * with a spinner at index 0 and the scrolling page at index 1, and showMe switches to the page
 * once a MeInfo is loaded. Each server change goes through run(), which shows errors, and on
 * success calls reload(), which fetches the profile and bridges again and redraws through apply
 * and showMe. Notification switches are read from and written to local preferences instead. Every
 * coroutine keeps a QPointer to itself and stops after an await when the screen is gone or is no
 * longer shown by its Navigator.
 */
#include "screens/settings_screen.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "api/api.h"
#include "api/chat_service.h"
#include "i18n/i18n.h"
#include "platform/notify_settings.h"
#include "store/chat_store.h"
#include "store/session.h"
#include "ui/ask_dialog.h"
#include "ui/launcher.h"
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

// services().service is dereferenced without a check, so every caller depends on the chat service
// having been set.
ChatService& service() {
    return *services().service;
}

// The cards of the page after the profile, by their (English) titles.
constexpr const char* kSections[] = {"Privacy", "Chats", "Connected services", "Your data", "App"};

// A picture the decoder cannot read is refused before it is sent.
bool decodes(const UploadFile& file) {
    // In-memory bytes are tested first. With neither bytes nor a path, the file counts as
    // unreadable.
    if (file.bytes) {
        return !QImage::fromData(*file.bytes).isNull();
    }
    return file.path && !QImage(*file.path).isNull();
}

}  // namespace

QByteArray SettingsScreen::exportBytes(const QJsonObject& data) {
    // Qt indents by four spaces; strings never hold a raw line break, so every line's leading
    // spaces are indentation only.
    const QByteArray four = QJsonDocument(data).toJson(QJsonDocument::Indented);
    QByteArray out;
    out.reserve(four.size());
    // For example, toJson gives "{\n    \"a\": 1\n}\n". Splitting it adds an empty last piece, so
    // the output is "{\n \"a\": 1\n}\n\n", and the chop below brings it back to one final newline,
    // with each four spaces of indentation turned into one.
    for (const QByteArray& line : four.split('\n')) {
        qsizetype spaces = 0;
        while (spaces < line.size() && line[spaces] == ' ') {
            ++spaces;
        }
        out += QByteArray(spaces / 4, ' ');
        out += line.mid(spaces);
        out += '\n';
    }
    out.chop(1);
    return out;
}

SettingsScreen::SettingsScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settingsScreen"));
    // Index 0 is the spinner and index 1 is the scroll page; showMe picks between them by whether
    // me_ is loaded.
    stack_ = new QStackedLayout(this);
    stack_->addWidget(centredSpinner());

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("scrollBody"));
    auto* outer = new QHBoxLayout(body);
    outer->setContentsMargins(12, 12, 12, 24);
    auto* holder = new QWidget;
    holder->setMaximumWidth(metrics::kInfoMaxWidth);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(metrics::kPageCardGap);
    outer->addStretch();
    // The stretches on both sides centre the column once the window is wider than kInfoMaxWidth.
    outer->addWidget(holder, 100);
    outer->addStretch();
    scroll->setWidget(body);
    stack_->addWidget(scroll);

    // Profile panel.
    auto* profile = new QFrame;
    profile->setObjectName(QStringLiteral("profileCard"));
    profile->setProperty("kind", "card");
    auto* profileColumn = new QVBoxLayout(profile);
    profileColumn->setContentsMargins(16, 20, 16, 16);
    profileColumn->setSpacing(4);
    avatar_ = new Avatar(metrics::kProfileAvatar);
    avatar_->setObjectName(QStringLiteral("profileAvatar"));
    avatar_->setCursor(Qt::PointingHandCursor);
    avatar_->setFocusPolicy(Qt::StrongFocus);
    avatar_->installEventFilter(this);
    auto* badge = new QLabel(avatar_);
    badge->setObjectName(QStringLiteral("cameraBadge"));
    badge->setPixmap(chatIconPixmap(ChatIcon::picture, 18, currentTheme().accent));
    // The badge is a child of the avatar placed near its lower right corner, and retranslate finds
    // it again by its object name.
    badge->move(metrics::kProfileAvatar - 20, metrics::kProfileAvatar - 20);
    profileColumn->addWidget(avatar_, 0, Qt::AlignHCenter);
    name_ = new QPushButton;
    name_->setObjectName(QStringLiteral("editName"));
    name_->setProperty("kind", "text");
    // The click is ignored until the profile has loaded, because the dialog is filled with the
    // current name (at most 80 characters).
    connect(name_, &QPushButton::clicked, this, [this] {
        if (me_) {
            editText(t(QStringLiteral("Your name")), QStringLiteral("name"), me_->profile.name, 80);
        }
    });
    profileColumn->addWidget(name_, 0, Qt::AlignHCenter);
    username_ = new QLabel;
    username_->setObjectName(QStringLiteral("profileUsername"));
    username_->setProperty("role", "muted");
    username_->setAlignment(Qt::AlignCenter);
    profileColumn->addWidget(username_);
    about_ = new QLabel;
    about_->setObjectName(QStringLiteral("editAbout"));
    about_->setWordWrap(true);
    about_->setAlignment(Qt::AlignCenter);
    about_->setCursor(Qt::PointingHandCursor);
    about_->setFocusPolicy(Qt::StrongFocus);
    // The about text is capped at two lines; the full text stays readable in the tooltip set by
    // showMe.
    about_->setMaximumHeight(about_->fontMetrics().lineSpacing() * 2 + 2);
    // QLabel has no click signal, so the avatar and the about label are made to act on clicks and
    // keys through eventFilter.
    about_->installEventFilter(this);
    profileColumn->addWidget(about_);
    column->addWidget(profile);

    QVBoxLayout* section = nullptr;
    // Cards must be made in the order of kSections, because card() asserts that its index equals
    // the number of titles made so far.
    column->addWidget(card(0, &section));
    lastSeen_ = tile(section, QStringLiteral("showLastSeen"));
    // Both switches show as on until the profile arrives and showMe sets them from it.
    lastSeen_->setOn(true);
    connect(lastSeen_, &InfoTile::flipped, this,
            [this](bool on) { setSwitch(QStringLiteral("show_last_seen"), on); });
    receipts_ = tile(section, QStringLiteral("readReceipts"));
    receipts_->setOn(true);
    connect(receipts_, &InfoTile::flipped, this,
            [this](bool on) { setSwitch(QStringLiteral("read_receipts"), on); });
    blockedTile_ = tile(section, QStringLiteral("blockedContacts"));
    blockedTile_->setIcon(ChatIcon::blocked);
    connect(blockedTile_, &InfoTile::clicked, this, [this] { blocked(); });
    protectedTile_ = tile(section, QStringLiteral("howProtected"));
    protectedTile_->setIcon(Icon::lock);
    protectedTile_->setInfoOnly(true);

    column->addWidget(card(1, &section));
    starredTile_ = tile(section, QStringLiteral("starredMessages"));
    starredTile_->setIcon(ChatIcon::star);
    connect(starredTile_, &InfoTile::clicked, this, [this] { starred(); });

    // The bridges card gets no fixed tiles; showBridges fills it each time the profile is shown.
    column->addWidget(card(2, &bridgeColumn_));

    column->addWidget(card(3, &section));
    exportTile_ = tile(section, QStringLiteral("downloadData"));
    exportTile_->setIcon(ChatIcon::download);
    connect(exportTile_, &InfoTile::clicked, this, [this] { exportData(); });
    deleteTile_ = tile(section, QStringLiteral("deleteAccount"));
    deleteTile_->setIcon(ChatIcon::bin);
    deleteTile_->setTone(InfoTile::Tone::danger);
    connect(deleteTile_, &InfoTile::clicked, this, [this] { deleteAccount(); });

    column->addWidget(card(4, &section));
    themeTile_ = tile(section, QStringLiteral("themeSwitch"));
    themeTile_->setIcon(Icon::eye);
    connect(themeTile_, &InfoTile::clicked, this, &SettingsScreen::switchThemeMode);
    // Desktop notices: kept on this device, so a switch moves as soon as it is stored.
    notifyTile_ = tile(section, QStringLiteral("notifications"));
    previewsTile_ = tile(section, QStringLiteral("notificationPreviews"));
    soundTile_ = tile(section, QStringLiteral("notificationSound"));
    // Each tile's signal carries its own preference key, so the three switches share one handler.
    for (auto [row, key] : {std::pair{notifyTile_, NotifySettings::Key::enabled},
                            std::pair{previewsTile_, NotifySettings::Key::previews},
                            std::pair{soundTile_, NotifySettings::Key::sound}}) {
        connect(row, &InfoTile::flipped, this, [this, key](bool on) { setNotify(key, on); });
    }
    showNotify();
    termsTile_ = tile(section, QStringLiteral("termsLink"));
    termsTile_->setIcon(Icon::gavel);
    connect(termsTile_, &InfoTile::clicked, this, [this] { link(QStringLiteral("/legal/terms")); });
    privacyTile_ = tile(section, QStringLiteral("privacyLink"));
    privacyTile_->setIcon(Icon::shield);
    connect(privacyTile_, &InfoTile::clicked, this,
            [this] { link(QStringLiteral("/legal/privacy")); });
    signOutTile_ = tile(section, QStringLiteral("signOut"));
    signOutTile_->setIcon(Icon::back);
    connect(signOutTile_, &InfoTile::clicked, this, &SettingsScreen::signOut);
    column->addStretch();

    connect(&appLang(), &AppLang::changed, this, &SettingsScreen::retranslate);
    connect(&themeChanges(), &Notifier::changed, this, &SettingsScreen::retranslate);
    retranslate();
    reload();
}

QWidget* SettingsScreen::card(int section, QVBoxLayout** column) {
    // The title label is always the first item in the card's column. showBridges depends on this
    // when it clears everything after index 0.
    auto* frame = new QFrame;
    frame->setProperty("kind", "card");
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(4, 12, 4, 8);
    inner->setSpacing(0);
    auto* title = new QLabel;
    title->setProperty("role", "muted");
    title->setContentsMargins(12, 0, 12, 4);
    QFont font = title->font();
    font.setBold(true);
    font.setLetterSpacing(QFont::PercentageSpacing, 108);
    title->setFont(font);
    inner->addWidget(title);
    // Shown as the translation of kSections[section] in capitals.
    Q_ASSERT(section == sectionTitles_.size());
    sectionTitles_.append({title, section});
    *column = inner;
    return frame;
}

InfoTile* SettingsScreen::tile(QVBoxLayout* column, const QString& objectName) {
    auto* tile = new InfoTile;
    tile->setObjectName(objectName);
    column->addWidget(tile);
    return tile;
}

void SettingsScreen::retranslate() {
    for (int i = 0; i < sectionTitles_.size(); ++i) {
        // The English title is the translation key, and the translated text is shown in capitals.
        sectionTitles_[i].first->setText(t(QLatin1String(kSections[i])).toUpper());
    }
    lastSeen_->setTitle(t(QStringLiteral("Show my last seen and online")));
    receipts_->setTitle(t(QStringLiteral("Read receipts")));
    receipts_->setSubtitle(
        t(QStringLiteral("If turned off, you won't send or receive blue ticks.")));
    blockedTile_->setTitle(t(QStringLiteral("Blocked contacts")));
    protectedTile_->setTitle(t(QStringLiteral("How your messages are protected")));
    protectedTile_->setSubtitle(
        t(QStringLiteral("Only the people in a chat can open it. Messages and files are encrypted "
                         "on our servers and sent over a secure connection.")));
    starredTile_->setTitle(t(QStringLiteral("Starred messages")));
    exportTile_->setTitle(t(QStringLiteral("Download my data")));
    deleteTile_->setTitle(t(QStringLiteral("Delete my Tovio account")));
    themeTile_->setTitle(t(QStringLiteral("Dark / light theme")));
    notifyTile_->setTitle(t(QStringLiteral("Notifications")));
    previewsTile_->setTitle(t(QStringLiteral("Show previews")));
    soundTile_->setTitle(t(QStringLiteral("Notification sound")));
    termsTile_->setTitle(t(QStringLiteral("Terms of use")));
    privacyTile_->setTitle(t(QStringLiteral("Privacy policy")));
    signOutTile_->setTitle(t(QStringLiteral("Sign out")));
    avatar_->setAccessibleName(t(QStringLiteral("Change photo")));
    // The badge is drawn in the theme's accent, so it is redrawn here, which also runs on theme
    // changes.
    if (auto* badge = avatar_->findChild<QLabel*>(QStringLiteral("cameraBadge"))) {
        badge->setPixmap(chatIconPixmap(ChatIcon::picture, 18, currentTheme().accent));
    }
    // The name and its accessible text hold translated words, so they are refreshed together with
    // the titles.
    showMe();
}

void SettingsScreen::showMe() {
    // Until a profile arrives (or after a failed first load), only the spinner shows.
    if (!me_) {
        stack_->setCurrentIndex(0);
        return;
    }
    const Person& p = me_->profile;
    const QString name = p.name.isEmpty() ? p.username : p.name;
    avatar_->set(p.avatar, name, false, false, true);
    name_->setText(name + QStringLiteral("  ✎"));
    name_->setAccessibleName(t(QStringLiteral("Your name")) + QStringLiteral(": ") + name);
    username_->setText(QStringLiteral("@") + p.username);
    about_->setText(p.about.isEmpty() ? t(QStringLiteral("About")) : p.about);
    // A dynamic property does not change the style on its own, so unpolish and polish apply it
    // again.
    about_->setProperty("role", p.about.isEmpty() ? "muted" : "");
    about_->style()->unpolish(about_);
    about_->style()->polish(about_);
    about_->setToolTip(p.about);
    lastSeen_->setOn(me_->showLastSeen);
    receipts_->setOn(me_->readReceipts);
    showBridges();
    stack_->setCurrentIndex(1);
}

void SettingsScreen::showBridges() {
    // Everything after the section title goes.
    while (bridgeColumn_->count() > 1) {
        // Widgets are deleted later, because a tile might be in the middle of delivering the event
        // that led to this call.
        auto* item = bridgeColumn_->takeAt(1);
        if (auto* w = item->widget()) {
            w->deleteLater();
        }
        delete item;
    }
    for (const Bridge& bridge : std::as_const(bridges_)) {
        auto* row = tile(bridgeColumn_, QStringLiteral("bridge:") + bridge.name);
        row->setTitle(bridge.label);
        row->setInfoOnly(true);
        if (bridge.enabled) {
            row->setIcon(Icon::check);
            row->setTone(InfoTile::Tone::accent);
            row->setSubtitle(t(QStringLiteral("Connected")));
        } else {
            row->setIcon(ChatIcon::clock);
            row->setSubtitle(
                t(QStringLiteral("Coming soon — until then, use Copy or Share on any message.")));
        }
    }
}

QCoro::Task<> SettingsScreen::reload() {
    QPointer<SettingsScreen> self(this);
    std::exception_ptr failure;
    std::optional<MeInfo> me;
    QList<Bridge> bridges;
    // The profile and the bridges are fetched one after the other. A failure in either shows the
    // error and applies nothing, so the page keeps what it showed before.
    try {
        me = co_await service().me();
        bridges = co_await service().bridges();
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing is applied, and no error is shown, once the screen has been deleted or is no longer
    // shown.
    if (!self || !Navigator::shows(self)) {
        co_return;
    }
    if (failure) {
        co_await showApiError(self.data(), failure);
        co_return;
    }
    apply(std::move(*me), std::move(bridges));
}

void SettingsScreen::apply(MeInfo me, QList<Bridge> bridges) {
    me_ = std::move(me);
    bridges_ = std::move(bridges);
    // reloads_ counts every successful apply.
    ++reloads_;
    showMe();
}

// The answer of `action` is not used; the page is refreshed from reload() instead. When the screen
// is no longer shown, only success or failure is returned, with no dialog and no reload.
QCoro::Task<bool> SettingsScreen::run(QCoro::Task<QJsonObject> action) {
    QPointer<SettingsScreen> self(this);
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
    co_await reload();
    co_return true;
}

QCoro::Task<> SettingsScreen::setSwitch(QString key, bool value) {
    OrderedJson changes;
    changes.add(key, value);
    co_await run(service().updateMe(std::move(changes)));
}

QCoro::Task<> SettingsScreen::editText(QString title, QString key, QString value, int maxLength) {
    QPointer<SettingsScreen> self(this);
    TextAsk ask;
    ask.title = title;
    ask.value = value;
    ask.maxLength = maxLength;
    ask.cancel = t(QStringLiteral("Cancel"));
    ask.ok = t(QStringLiteral("Save"));
    ask.objectName = QStringLiteral("editDialog");
    // Cancelling gives no answer and sends nothing. An answer of only spaces is trimmed and sent
    // as an empty value.
    const std::optional<QString> answer = co_await askText(this, ask);
    if (!self || !Navigator::shows(self) || !answer) {
        co_return;
    }
    OrderedJson changes;
    changes.add(key, answer->trimmed());
    co_await run(service().updateMe(std::move(changes)));
}

QCoro::Task<> SettingsScreen::pickPhoto() {
    // Only the first picked file is used.
    const QList<UploadFile> files = pickMedia(this, false, false);
    if (files.isEmpty()) {
        co_return;
    }
    if (!decodes(files.first())) {
        snack(this, t(QStringLiteral("This picture can't be read. Choose another one.")));
        co_return;
    }
    co_await run(service().setAvatar(files.first()));
}

QCoro::Task<> SettingsScreen::exportData() {
    QPointer<SettingsScreen> self(this);
    std::exception_ptr failure;
    QJsonObject data;
    try {
        data = co_await service().exportData();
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
    const QByteArray bytes = exportBytes(data);
    // The file is asked for only after the data has arrived, so a failed fetch never opens a save
    // dialog.
    const QString path = askSavePath(this, QLatin1String(kExportName));
    if (path.isEmpty() || !self) {
        co_return;
    }
    // Written beside the chosen name and renamed over it once complete: a failed save never
    // leaves a half-written file under that name.
    QSaveFile file(path);
    // All three steps must succeed; a short write counts as a failure even when open and commit
    // succeed.
    const bool saved =
        file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!saved) {
        // The reason is read before cancelWriting so the snack shows the error that caused the
        // failure.
        const QString reason = file.errorString();
        file.cancelWriting();
        snack(this,
              t(QStringLiteral("Could not save your data file.")) + QLatin1Char(' ') + reason);
        co_return;
    }
    snack(this, t(QStringLiteral("Your data file is ready.")));
}

QCoro::Task<> SettingsScreen::starred() {
    QPointer<SettingsScreen> self(this);
    std::exception_ptr failure;
    QList<Message> messages;
    try {
        messages = co_await service().starred();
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
    auto* nav = Navigator::of(this);
    if (!nav) {
        co_return;
    }
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("starredPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new TitleBar;
    bar->setTitle(t(QStringLiteral("Starred messages")));
    bar->setBackVisible(true);
    column->addWidget(bar);
    QWidget* content = nullptr;
    if (messages.isEmpty()) {
        content = new EmptyState(Icon::pin,
                                 t(QStringLiteral("Long-press any message and tap Star to keep it "
                                                  "here.")));
    } else {
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("scrollBody"));
        auto* rows = new QVBoxLayout(body);
        rows->setContentsMargins(8, 8, 8, 8);
        rows->setSpacing(2);
        ChatStore* store = services().scope ? services().scope->store() : nullptr;
        for (const Message& m : std::as_const(messages)) {
            auto* row = new InfoTile;
            row->setObjectName(QStringLiteral("starred:") + QString::number(m.id));
            row->setIcon(ChatIcon::star);
            row->setTone(InfoTile::Tone::warning);
            // A media message without text shows its file name; every other message shows its
            // usual preview text.
            const QString text = m.text.isEmpty() && !m.mediaName.isEmpty()
                                     ? m.mediaName
                                     : previewText(m.kind, m.text, m.deleted);
            row->setTitle(text);
            // When there is no store, or the chat is not in it, the subtitle starts straight with
            // " · " and the time.
            const Chat* chat = store ? store->chat(m.chatId) : nullptr;
            row->setSubtitle((chat ? chat->title : QString()) + QStringLiteral(" · ") +
                             listTime(m.createdAt));
            const qint64 chatId = m.chatId;
            // The row is the connection's context, so the handler goes away with the row.
            connect(row, &InfoTile::clicked, row, [row, chatId] { openChat(row, chatId); });
            rows->addWidget(row);
        }
        rows->addStretch();
        scroll->setWidget(body);
        content = scroll;
    }
    column->addWidget(new HudBackground(content), 1);
    nav->push(page);
}

QCoro::Task<> SettingsScreen::blocked() {
    QPointer<SettingsScreen> self(this);
    std::exception_ptr failure;
    QList<Person> people;
    try {
        people = co_await service().blocked();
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
    auto* sheet = new Overlay(window(), Overlay::Place::bottom,
                              t(QStringLiteral("Blocked contacts")), QString(), {});
    sheet->setObjectName(QStringLiteral("blockedSheet"));
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 8, 0, 0);
    // With nobody blocked, the sheet shows only the notice and can only be closed.
    if (people.isEmpty()) {
        auto* none = new QLabel(t(QStringLiteral("Nobody is blocked.")));
        none->setProperty("role", "muted");
        rows->addWidget(none);
    }
    for (const Person& p : std::as_const(people)) {
        auto* row = new QHBoxLayout;
        auto* avatar = new Avatar(metrics::kSheetAvatar);
        avatar->set(p.avatar, p.name.isEmpty() ? p.username : p.name, false, false);
        row->addWidget(avatar);
        auto* name = new QLabel(p.name.isEmpty() ? p.username : p.name);
        row->addWidget(name, 1);
        auto* unblockButton = new QPushButton(t(QStringLiteral("Unblock")));
        unblockButton->setObjectName(QStringLiteral("unblock:") + p.username);
        unblockButton->setProperty("kind", "outlined");
        // Choosing a name closes the sheet with that user name as its result, so each opening of
        // the sheet unblocks at most one person.
        connect(unblockButton, &QPushButton::clicked, sheet,
                [sheet, username = p.username] { sheet->choose(username); });
        row->addWidget(unblockButton);
        rows->addLayout(row);
    }
    addToSheet(sheet, list);
    auto waiter = sheet->result().wait();
    const std::optional<QString> chosen = co_await waiter;
    if (!self || !Navigator::shows(self) || !chosen) {
        co_return;
    }
    co_await unblock(*chosen);
}

QCoro::Task<> SettingsScreen::unblock(QString username) {
    co_await run(service().block(username, false));
}

QCoro::Task<> SettingsScreen::deleteAccount() {
    QPointer<SettingsScreen> self(this);
    TextAsk ask;
    ask.title = t(QStringLiteral("Delete my Tovio account?"));
    ask.text = t(QStringLiteral(
        "Your profile, photo, status and settings are erased and you leave every chat. Messages "
        "you already sent stay with the people who received them. Your SOLVAR login is not "
        "affected."));
    // The word itself is never translated: it is what the server asks for.
    ask.hint = t(QStringLiteral("Type {word} to confirm"))
                   .replace(QLatin1String("{word}"), QLatin1String(kConfirmWord));
    ask.maxLength = 20;
    ask.cancel = t(QStringLiteral("Cancel"));
    ask.ok = t(QStringLiteral("Delete"));
    ask.okDanger = true;
    ask.objectName = QStringLiteral("deleteAccountDialog");
    const std::optional<QString> answer = co_await askText(this, ask);
    // The typed word must equal kConfirmWord exactly after trimming, case included; anything else
    // cancels without a message.
    if (!self || !Navigator::shows(self) || !answer ||
        answer->trimmed() != QLatin1String(kConfirmWord)) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await service().deleteAccount();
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
    // Signing out follows only a successful deletion that was still shown on screen.
    if (auto* session = services().session) {
        co_await session->logout();
    }
}

void SettingsScreen::link(const QString& path) {
    if (auto* api = services().api) {
        // The legal pages are resolved against the API's origin; without an API, nothing opens.
        openExternal(QUrl(api->origin + path));
    }
}

void SettingsScreen::showNotify() {
    const NotifySettings settings = NotifySettings::load(services().prefs);
    notifyTile_->setOn(settings.enabled);
    previewsTile_->setOn(settings.previews);
    soundTile_->setOn(settings.sound);
    // Previews and sound can only be changed while notifications are on.
    previewsTile_->setEnabled(settings.enabled);
    soundTile_->setEnabled(settings.enabled);
}

void SettingsScreen::setNotify(NotifySettings::Key key, bool on) {
    // The tiles are read back from the stored values either way, so a save that fails makes its
    // switch go back to the stored value.
    if (!NotifySettings::save(services().prefs, key, on)) {
        snack(this, t(QStringLiteral("Could not save this setting.")));
    }
    showNotify();
}

void SettingsScreen::switchThemeMode() {
    if (auto* mode = services().themeMode) {
        // Any mode other than dark becomes dark, and dark becomes light.
        mode->set(mode->value() == ThemeMode::dark ? ThemeMode::light : ThemeMode::dark);
    }
}

void SettingsScreen::signOut() {
    if (auto* session = services().session) {
        session->logout();
    }
}

void SettingsScreen::keyPressEvent(QKeyEvent* event) {
    // F5 and the platform's refresh key both fetch the profile again.
    if (event->key() == Qt::Key_F5 || (event->matches(QKeySequence::Refresh))) {
        reload();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool SettingsScreen::eventFilter(QObject* watched, QEvent* event) {
    const bool released = event->type() == QEvent::MouseButtonRelease;
    const bool pressed = event->type() == QEvent::KeyPress &&
                         (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                          static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space);
    // A mouse release or Return or Space acts on the avatar and the about label only after the
    // profile has loaded; the event is consumed so it does nothing else.
    if ((released || pressed) && me_) {
        if (watched == avatar_) {
            pickPhoto();
            return true;
        }
        if (watched == about_) {
            editText(t(QStringLiteral("About")), QStringLiteral("about"), me_->profile.about, 160);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tovio
