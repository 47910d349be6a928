/*
 * Runs a people search page whose list shows the newest answer to the query field and whose taps
 * open a direct chat, tick group members, or start a secret chat. Typing restarts a single-shot
 * debounce timer, which calls load(); load() filters out excluded user names into people_, and
 * showRows() turns people_ and picked_ into model rows. The mode flags many_ and secret_ steer
 * tap(), updateTitle() and showRows(); picked_ feeds the chips, the title count and the forward
 * button. Chat-creating coroutines set busy_ around each server wait, re-check through a QPointer
 * that the page still exists and is shown, and end in finishWith().
 */
#include "screens/contacts_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "api/chat_service.h"
#include "i18n/i18n.h"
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
#include "widgets/chat_icons.h"
#include "widgets/common.h"
#include "widgets/icons.h"
#include "widgets/info_tile.h"
#include "widgets/title_bar.h"

namespace tovio {

namespace {

// A function-local static shared by every ContactsScreen; while it holds no function, load() asks
// the chat service instead.
ContactsScreen::SearchFn& searchOverride() {
    static ContactsScreen::SearchFn search;
    return search;
}

// Null when no scope is set, so callers skip the store steps then.
ChatStore* currentStore() {
    auto* scope = services().scope;
    return scope ? scope->store() : nullptr;
}

// The five points of the secret-chat dialog.
constexpr const char* kSecretPoints[] = {
    "Messages and files are end-to-end encrypted: only this device and the one they accept on "
    "can read them. Tovio cannot, even if asked.",
    "It lives only on this device. If you lose the device or clear the app, the chat cannot be "
    "recovered.",
    "Messages can't be forwarded, starred or sent out through our servers. You can still copy or "
    "share one yourself.",
    "You can set messages to disappear, and end the chat to erase it for both of you.",
    "If you report a message, your device sends its text with the report.",
};

}  // namespace

// Stays in force for later pages until replaced, since it writes the shared static.
void ContactsScreen::setSearchForTests(SearchFn search) {
    searchOverride() = std::move(search);
}

// many_ starts equal to pickOnly, so pick mode ticks people from the start while the group and
// secret tiles stay hidden.
ContactsScreen::ContactsScreen(bool pickOnly, QSet<QString> exclude, QWidget* parent)
    : QWidget(parent), pickOnly_(pickOnly), exclude_(std::move(exclude)), many_(pickOnly) {
    setObjectName(QStringLiteral("contactsScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new TitleBar;
    bar_->setBackVisible(true);
    column->addWidget(bar_);

    auto* content = new QWidget;
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 12, 0, 0);
    inner->setSpacing(8);

    query_ = new QLineEdit;
    query_->setObjectName(QStringLiteral("peopleSearch"));
    query_->setMaxLength(100);
    query_->setClearButtonEnabled(true);
    query_->addAction(makeIcon(Icon::search, &HudTheme::muted), QLineEdit::LeadingPosition);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->addWidget(query_);
    inner->addLayout(searchRow);

    chips_ = new QWidget;
    chips_->setObjectName(QStringLiteral("pickedChips"));
    chipRow_ = new QHBoxLayout(chips_);
    chipRow_->setContentsMargins(0, 0, 0, 0);
    chipRow_->setSpacing(6);
    auto* chipScroll = new QScrollArea;
    chipScroll->setObjectName(QStringLiteral("pickedStrip"));
    chipScroll->setWidget(chips_);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Twelve pixels taller than a chip to leave room around it inside the strip.
    chipScroll->setFixedHeight(metrics::kChipHeight + 12);
    chipScroll->setContentsMargins(16, 0, 16, 0);
    chipScroll->hide();
    inner->addWidget(chipScroll);

    groupTile_ = new InfoTile;
    groupTile_->setObjectName(QStringLiteral("newGroup"));
    groupTile_->setIcon(Icon::bubble);
    groupTile_->setTone(InfoTile::Tone::accent);
    connect(groupTile_, &InfoTile::clicked, this, &ContactsScreen::chooseGroup);
    inner->addWidget(groupTile_);
    secretTile_ = new InfoTile;
    secretTile_->setObjectName(QStringLiteral("newSecretChat"));
    secretTile_->setIcon(Icon::lock);
    secretTile_->setTone(InfoTile::Tone::accent);
    connect(secretTile_, &InfoTile::clicked, this, &ContactsScreen::chooseSecret);
    inner->addWidget(secretTile_);

    secretLine_ = new QWidget;
    secretLine_->setObjectName(QStringLiteral("secretLine"));
    auto* secretRow = new QHBoxLayout(secretLine_);
    secretRow->setContentsMargins(16, 4, 16, 4);
    auto* lock = new QLabel;
    lock->setPixmap(iconPixmap(Icon::lock, 16, currentTheme().accent));
    secretRow->addWidget(lock);
    secretText_ = new QLabel;
    secretText_->setWordWrap(true);
    secretText_->setProperty("role", "muted");
    secretRow->addWidget(secretText_, 1);
    secretLine_->hide();
    inner->addWidget(secretLine_);

    // The stack holds the spinner at index 0, then the list, then the empty state; showRows()
    // picks among them, and index 0 shows until a first answer arrives.
    auto* bodyHolder = new QWidget;
    body_ = new QStackedLayout(bodyHolder);
    body_->addWidget(centredSpinner());
    list_ = new QListView;
    list_->setObjectName(QStringLiteral("peopleList"));
    list_->setMouseTracking(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    model_ = new PersonListModel(list_);
    list_->setModel(model_);
    list_->setItemDelegate(
        new PersonRowDelegate(metrics::kPersonRowHeight, metrics::kPersonAvatar, list_));
    // Rows are found by user name rather than row index, so a tap still reaches the right person
    // after the rows are rebuilt.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        tapPerson(index.data(PersonListModel::UsernameRole).toString());
    });
    list_->installEventFilter(this);
    body_->addWidget(list_);
    empty_ = new EmptyState(Icon::search, QString());
    body_->addWidget(empty_);
    inner->addWidget(bodyHolder, 1);

    auto* background = new HudBackground(content);
    column->addWidget(background, 1);

    // The forward button is a child of the background rather than in a layout; eventFilter()
    // places it at each resize of that background.
    fab_ = new QPushButton(background);
    fab_->setObjectName(QStringLiteral("pickDone"));
    fab_->setProperty("kind", "fab");
    fab_->setIconSize(QSize(26, 26));
    fab_->setFixedSize(56, 56);
    fab_->hide();
    connect(fab_, &QPushButton::clicked, this, [this] { done(); });
    background->installEventFilter(this);

    // Each text change restarts the 350 ms timer, so a search is sent only once typing pauses for
    // that long.
    debounce_.setSingleShot(true);
    debounce_.setInterval(kDebounceMs);
    connect(&debounce_, &QTimer::timeout, this, [this] { load(); });
    connect(query_, &QLineEdit::textChanged, this, [this] { debounce_.start(); });
    connect(&appLang(), &AppLang::changed, this, &ContactsScreen::retranslate);
    // Theme changes rerun retranslate() as well, because the forward button's icon is built from
    // theme colours there.
    connect(&themeChanges(), &Notifier::changed, this, &ContactsScreen::retranslate);
    retranslate();
    query_->setFocus();
    // The first search goes out with an empty query as the page opens.
    load();
}

// Stopped here so a pending timeout cannot call load() on a page being destroyed.
ContactsScreen::~ContactsScreen() {
    debounce_.stop();
}

void ContactsScreen::retranslate() {
    query_->setPlaceholderText(t(QStringLiteral("Search name or username")));
    query_->setAccessibleName(query_->placeholderText());
    groupTile_->setTitle(t(QStringLiteral("New group")));
    secretTile_->setTitle(t(QStringLiteral("New secret chat")));
    secretTile_->setSubtitle(t(QStringLiteral("End-to-end encrypted, on this device only")));
    secretText_->setText(t(QStringLiteral("Choose who to start a secret chat with.")));
    empty_->label()->setText(t(QStringLiteral("Nobody found. Try a different name.")));
    fab_->setIcon(makeChatIcon(ChatIcon::forward, &HudTheme::onAccent));
    fab_->setToolTip(t(pickOnly_ ? QStringLiteral("Add members") : QStringLiteral("New group")));
    fab_->setAccessibleName(fab_->toolTip());
    updateTitle();
    showChips();
}

// Pick mode wins over group mode, which wins over secret mode; for instance, a group with three
// ticked people is titled "New group · 3".
void ContactsScreen::updateTitle() {
    QString title = pickOnly_ ? t(QStringLiteral("Add members"))
                    : many_   ? t(QStringLiteral("New group"))
                    : secret_ ? t(QStringLiteral("New secret chat"))
                              : t(QStringLiteral("New chat"));
    if (many_ && !picked_.isEmpty()) {
        title += QStringLiteral(" · ") + QString::number(picked_.size());
    }
    bar_->setTitle(title);
    // The two tiles offer the modes only until one is chosen, and never in pick mode.
    const bool chosen = many_ || secret_;
    groupTile_->setVisible(!pickOnly_ && !chosen);
    secretTile_->setVisible(!pickOnly_ && !chosen);
    secretLine_->setVisible(secret_);
    fab_->setVisible(many_ && !picked_.isEmpty());
    fab_->raise();
}

void ContactsScreen::showChips() {
    // takeAt(0) returns null once the row is empty, ending the loop; each item is deleted after
    // its widget is detached.
    while (auto* item = chipRow_->takeAt(0)) {
        if (auto* w = item->widget()) {
            // The clicked chip is among them: it goes from the event loop.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    const bool shown = many_ && !picked_.isEmpty();
    // chips_ sits in the scroll area's viewport, so two steps up reach the scroll area, which
    // hides the whole strip while nothing is ticked.
    chips_->parentWidget()->parentWidget()->setVisible(shown);
    if (!shown) {
        return;
    }
    // Chips follow picked_, so they appear in ticking order.
    for (const QString& username : std::as_const(picked_)) {
        auto* chip = new QPushButton(username);
        chip->setObjectName(QStringLiteral("chip:") + username);
        chip->setProperty("kind", "outlined");
        chip->setIcon(makeChatIcon(ChatIcon::close, &HudTheme::accent));
        chip->setIconSize(QSize(14, 14));
        // Right-to-left direction puts the close icon after the user name.
        chip->setLayoutDirection(Qt::RightToLeft);
        chip->setAccessibleName(username);
        chip->setFixedHeight(metrics::kChipHeight);
        // The chip's user name is captured by value, since the chip may outlive this call until
        // deleteLater runs.
        connect(chip, &QPushButton::clicked, this, [this, username] { toggle(username); });
        chipRow_->addWidget(chip);
    }
    chipRow_->addStretch();
}

// Before any answer, the spinner shows; an empty answer clears the model and shows the empty state
// without a footer row.
void ContactsScreen::showRows() {
    if (!people_) {
        body_->setCurrentIndex(0);
        return;
    }
    if (people_->isEmpty()) {
        model_->setRows({});
        body_->setCurrentWidget(empty_);
        return;
    }
    QList<PersonRow> rows;
    rows.reserve(people_->size() + 1);
    for (const Person& person : std::as_const(*people_)) {
        PersonRow row = personRow(person);
        // In group or pick mode each row carries a tick state; otherwise only people already
        // chatted with get a mark.
        if (many_) {
            row.mark = picked_.contains(person.username) ? PersonRow::Mark::ticked
                                                         : PersonRow::Mark::unticked;
        } else if (person.chatted) {
            row.mark = PersonRow::Mark::chatted;
        }
        rows.append(std::move(row));
    }
    // One footer row follows the people, which is why the reserve above adds one.
    PersonRow footer;
    footer.footer = true;
    rows.append(std::move(footer));
    model_->setRows(std::move(rows));
    body_->setCurrentWidget(list_);
}

// Each call takes a new request number, so replies can be ordered however late they arrive.
QCoro::Task<> ContactsScreen::load() {
    QPointer<ContactsScreen> self(this);
    const qint64 request = ++requested_;
    // searches_ counts every search started, including ones whose answers are dropped.
    ++searches_;
    const QString q = query_->text().trimmed();
    QList<Person> found;
    std::exception_ptr failure;
    try {
        if (searchOverride()) {
            found = co_await searchOverride()(q);
        } else {
            found = co_await services().service->contacts(q);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The page may be closed or covered while waiting; its members are then left untouched.
    if (!self || !Navigator::shows(self)) {
        co_return;
    }
    if (failure) {
        co_await showApiError(self.data(), failure);
        co_return;
    }
    // An answer to an older query than the one shown is out of date.
    if (request < shown_) {
        co_return;
    }
    shown_ = request;
    QList<Person> kept;
    kept.reserve(found.size());
    // Excluded user names, such as a group's current members, never reach people_, so they cannot
    // be tapped or ticked.
    for (Person& person : found) {
        if (!exclude_.contains(person.username)) {
            kept.append(std::move(person));
        }
    }
    people_ = std::move(kept);
    showRows();
}

// Returns a pointer into people_, valid only until the next answer replaces it.
const Person* ContactsScreen::personOf(const QString& username) const {
    if (!people_) {
        return nullptr;
    }
    for (const Person& person : *people_) {
        if (person.username == username) {
            return &person;
        }
    }
    return nullptr;
}

void ContactsScreen::tapPerson(const QString& username) {
    if (const Person* person = personOf(username)) {
        tap(*person);
    }
}

// Ticking again removes the name, so each name appears in picked_ at most once.
void ContactsScreen::toggle(const QString& username) {
    if (picked_.contains(username)) {
        picked_.removeAll(username);
    } else {
        picked_.append(username);
    }
    // The row's mark is changed in place instead of rebuilding every row.
    model_->setMark(model_->find(username), picked_.contains(username) ? PersonRow::Mark::ticked
                                                                       : PersonRow::Mark::unticked);
    updateTitle();
    showChips();
}

void ContactsScreen::chooseGroup() {
    many_ = true;
    updateTitle();
    showRows();
    query_->setFocus();
}

void ContactsScreen::chooseSecret() {
    secret_ = true;
    updateTitle();
    showRows();
    query_->setFocus();
}

// In group or pick mode a tap only toggles, even while busy_; in the other modes busy_ drops taps
// while a chat is being started.
QCoro::Task<> ContactsScreen::tap(Person person) {
    if (many_) {
        toggle(person.username);
        co_return;
    }
    if (busy_) {
        co_return;
    }
    if (secret_) {
        co_await startSecret(person);
        co_return;
    }
    co_await openDirect(person);
}

// Nothing happens when the page has no navigator; otherwise the page is popped and the chat is
// opened through that same navigator.
void ContactsScreen::finishWith(qint64 chatId) {
    auto* nav = Navigator::of(this);
    if (!nav) {
        return;
    }
    nav->pop();
    openChat(nav, chatId);
}

QCoro::Task<> ContactsScreen::openDirect(Person person) {
    QPointer<ContactsScreen> self(this);
    // busy_ stays set through the server wait so repeated taps cannot start a second chat.
    busy_ = true;
    std::exception_ptr failure;
    qint64 chatId = 0;
    try {
        Chat chat = co_await services().service->direct(person.username);
        chatId = chat.id;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !Navigator::shows(self)) {
        co_return;
    }
    busy_ = false;
    if (failure) {
        co_await showApiError(self.data(), failure);
        co_return;
    }
    // When a store exists it is refreshed before the chat opens, with busy_ held again across that
    // wait.
    if (auto* store = currentStore()) {
        busy_ = true;
        co_await store->refresh();
        if (!self || !Navigator::shows(self)) {
            co_return;
        }
        busy_ = false;
    }
    finishWith(chatId);
}

QCoro::Task<> ContactsScreen::done() {
    // The forward button shows only with people ticked, but an empty list is still checked here.
    if (picked_.isEmpty()) {
        co_return;
    }
    // Pick mode ends with the ticked names as the navigator result and makes no server call.
    if (pickOnly_) {
        if (auto* nav = Navigator::of(this)) {
            nav->pop(QVariant(picked_));
        }
        co_return;
    }
    if (busy_) {
        co_return;
    }
    QPointer<ContactsScreen> self(this);
    TextAsk ask;
    ask.title = t(QStringLiteral("Group name"));
    ask.hint = t(QStringLiteral("e.g. Family, Team, Friends"));
    ask.maxLength = 100;
    ask.cancel = t(QStringLiteral("Cancel"));
    ask.ok = t(QStringLiteral("Create"));
    ask.objectName = QStringLiteral("groupNameDialog");
    // A cancelled dialog gives no answer; a name of only spaces trims to empty, and both cases
    // leave without creating a group.
    const std::optional<QString> answer = co_await askText(this, ask);
    if (!self || !Navigator::shows(self) || !answer) {
        co_return;
    }
    const QString title = answer->trimmed();
    if (title.isEmpty()) {
        co_return;
    }
    busy_ = true;
    std::exception_ptr failure;
    qint64 chatId = 0;
    try {
        Chat chat = co_await services().service->newGroup(title, picked_);
        chatId = chat.id;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !Navigator::shows(self)) {
        co_return;
    }
    busy_ = false;
    if (failure) {
        co_await showApiError(self.data(), failure);
        co_return;
    }
    if (auto* store = currentStore()) {
        busy_ = true;
        co_await store->refresh();
        if (!self || !Navigator::shows(self)) {
            co_return;
        }
        busy_ = false;
    }
    finishWith(chatId);
}

QCoro::Task<> ContactsScreen::startSecret(Person person) {
    QPointer<ContactsScreen> self(this);
    const auto& theme = currentTheme();
    // People without a display name are shown by user name in the dialog title.
    const QString name = person.name.isEmpty() ? person.username : person.name;
    auto* dialog =
        new Overlay(window(), Overlay::Place::centre,
                    t(QStringLiteral("Secret chat with")) + QLatin1Char(' ') + name, QString(),
                    {{QStringLiteral("cancel"), t(QStringLiteral("Cancel"))},
                     {QStringLiteral("start"), t(QStringLiteral("Start secret chat"))}});
    dialog->setObjectName(QStringLiteral("secretChatDialog"));
    auto* points = new QWidget;
    auto* pointColumn = new QVBoxLayout(points);
    pointColumn->setContentsMargins(0, 0, 0, 0);
    pointColumn->setSpacing(8);
    auto* lock = new QLabel;
    lock->setPixmap(iconPixmap(Icon::lock, 32, theme.accent));
    lock->setAlignment(Qt::AlignCenter);
    pointColumn->addWidget(lock);
    // Each point is translated when the dialog is built, not where it is declared.
    for (const char* point : kSecretPoints) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* tick = new QLabel;
        tick->setPixmap(iconPixmap(Icon::check, 16, theme.accent));
        tick->setAlignment(Qt::AlignTop);
        row->addWidget(tick);
        auto* text = new QLabel(t(QLatin1String(point)));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        pointColumn->addLayout(row);
    }
    addToDialog(dialog, points);
    auto waiter = dialog->result().wait();
    const std::optional<QString> choice = co_await waiter;
    // Only the "start" choice goes on; cancelling, or a dialog closed with no choice, ends here.
    if (!self || !Navigator::shows(self) || choice != QStringLiteral("start")) {
        co_return;
    }
    auto* store = currentStore();
    // busy_ is checked after the dialog because another chat may have started while it was open.
    if (!store || busy_) {
        co_return;
    }
    busy_ = true;
    std::exception_ptr failure;
    qint64 chatId = 0;
    try {
        // A secret chat is started through the store rather than the chat service, and gives back
        // only the chat's id.
        chatId = co_await store->startSecret(person.username);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !Navigator::shows(self)) {
        co_return;
    }
    busy_ = false;
    if (failure) {
        co_await showApiError(self.data(), failure);
        co_return;
    }
    finishWith(chatId);
}

bool ContactsScreen::eventFilter(QObject* watched, QEvent* event) {
    // Keeps the button 20 px from the bottom-right corner: a 400 by 600 background places a 56 px
    // button at (324, 524).
    if (fab_ && watched == fab_->parentWidget() && event->type() == QEvent::Resize) {
        auto* area = fab_->parentWidget();
        fab_->move(area->width() - fab_->width() - 20, area->height() - fab_->height() - 20);
        fab_->raise();
    }
    // Return, Enter or Space on a current row act as a tap and are consumed, so the list does not
    // also handle them.
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
            list_->currentIndex().isValid()) {
            tapPerson(list_->currentIndex().data(PersonListModel::UsernameRole).toString());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tovio
