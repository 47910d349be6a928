/*
 * Builds the keyboard switcher, a field over a painted list inside an Overlay, and fills it from
 * two sources. The chats come from the ChatStore and the people from a debounced people search.
 * Each edit of the field clears the people, rebuilds from the chats alone and restarts the timer.
 * A generation counter makes any answer that arrives for older text get dropped. Each rebuild
 * keeps three things in step and by the same index: items_ (what a row leads to), the model's rows
 * (what is painted) and current_ (the highlighted row). Activating a row either opens its chat or
 * first starts a direct chat with the person, then dismisses the overlay and opens the chat on the
 * window's Navigator.
 */
#include "screens/quick_switcher.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QSet>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <variant>

#include "api/chat_service.h"
#include "i18n/i18n.h"
#include "screens/chat_list_model.h"
#include "screens/chat_row_delegate.h"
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
#include "widgets/icons.h"

namespace tovio {

using namespace Qt::StringLiterals;

namespace {

// One search override is shared by every switcher; while it is empty, searchPeople falls back to
// the chat service.
QuickSwitcher::SearchFn& searchOverride() {
    static QuickSwitcher::SearchFn search;
    return search;
}

}  // namespace

// The rows of the switcher: chats painted as in the chats list, people as on the people page.
class QuickSwitchModel : public QAbstractListModel {
  public:
    using Row = std::variant<ChatRow, PersonRow>;
    using QAbstractListModel::QAbstractListModel;

    // A full reset is used because each rebuild can change both the number of rows and their
    // kinds.
    void setRows(QList<Row> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    // Both the old and the new row are announced so that one loses its highlight and the other
    // gains it. A value of -1, or an index past the end after a shrink, is skipped.
    void setCurrent(int row) {
        const int before = current_;
        current_ = row;
        for (int r : {before, row}) {
            if (r >= 0 && r < rows_.size()) {
                emit dataChanged(index(r), index(r));
            }
        }
    }
    int current() const { return current_; }
    const Row& row(int i) const { return rows_[i]; }
    // The model is a flat list, so a valid parent has no children.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rows_.size()) {
            return {};
        }
        // A chat gives its title. A person gives "title, line", which is also the text read out
        // for accessibility.
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            const Row& r = rows_[index.row()];
            if (const auto* chat = std::get_if<ChatRow>(&r)) {
                return chat->title;
            }
            const auto& person = std::get<PersonRow>(r);
            return person.title + u", "_s + person.line;
        }
        return {};
    }

  private:
    QList<Row> rows_;
    int current_ = -1;
};

namespace {

// Holds one chat painter and one person painter and hands each row to the one matching its
// variant. The highlight comes from the model's current row, because the list itself has selection
// turned off.
class QuickSwitchDelegate : public QStyledItemDelegate {
  public:
    explicit QuickSwitchDelegate(QObject* parent)
        : QStyledItemDelegate(parent),
          chats_(this),
          people_(metrics::kPersonRowHeight, metrics::kPersonAvatar, this) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The cast holds only while this delegate is set on a list whose model is a
        // QuickSwitchModel, as the constructor sets it up.
        const auto* model = static_cast<const QuickSwitchModel*>(index.model());
        const bool current = index.row() == model->current();
        const auto& row = model->row(index.row());
        if (const auto* chat = std::get_if<ChatRow>(&row)) {
            chats_.paintRow(*painter, option.rect, *chat, current, option.font);
        } else {
            people_.paintRow(*painter, option.rect, std::get<PersonRow>(row), current, option.font);
        }
    }
    // The row height depends only on the kind of row, so chats and people keep the heights they
    // have on their own pages.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* model = static_cast<const QuickSwitchModel*>(index.model());
        const bool chat = std::holds_alternative<ChatRow>(model->row(index.row()));
        return QSize(option.rect.width(),
                     chat ? metrics::kChatRowHeight : metrics::kPersonRowHeight);
    }

  private:
    ChatRowDelegate chats_;
    PersonRowDelegate people_;
};

}  // namespace

// The query is trimmed first, so " an " matches a chat titled "Dana", and a query of only spaces
// keeps every chat. The other person's user name is tested only when the chat has one.
QList<qint64> chatsMatching(const QList<Chat>& chats, const QString& query) {
    const QString q = query.trimmed();
    QList<qint64> ids;
    for (const Chat& chat : chats) {
        if (q.isEmpty() || chat.title.contains(q, Qt::CaseInsensitive) ||
            (chat.other && chat.other->contains(q, Qt::CaseInsensitive))) {
            ids.append(chat.id);
        }
    }
    return ids;
}

void QuickSwitcher::setSearchForTests(SearchFn search) {
    searchOverride() = std::move(search);
}

// Returns nullptr and shows nothing when either argument is missing. Otherwise the overlay is
// placed over the top-level window of `context`, not over `context` itself.
QuickSwitcher* QuickSwitcher::open(QWidget* context, ChatStore* store) {
    if (!context || !store) {
        return nullptr;
    }
    auto* overlay =
        new Overlay(context->window(), Overlay::Place::centre, QString(), QString(), {});
    overlay->setObjectName(u"quickSwitcher"_s);
    auto* switcher = new QuickSwitcher(overlay, store);
    addToDialog(overlay, switcher);
    // Focus goes to the field so that typing and the arrow keys reach the event filter straight
    // away.
    switcher->field_->setFocus(Qt::ShortcutFocusReason);
    return switcher;
}

QuickSwitcher::QuickSwitcher(Overlay* overlay, ChatStore* store)
    : overlay_(overlay),
      store_(store),
      field_(new QLineEdit),
      list_(new QListView),
      model_(new QuickSwitchModel(this)),
      empty_(new QLabel) {
    setObjectName(u"quickSwitcherBody"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(metrics::kSpaceS);
    field_->setObjectName(u"switcherField"_s);
    field_->setMaxLength(100);
    field_->setClearButtonEnabled(true);
    field_->addAction(makeIcon(Icon::search, &HudTheme::muted), QLineEdit::LeadingPosition);
    field_->setPlaceholderText(t(u"Search chats and people"_s));
    field_->setAccessibleName(field_->placeholderText());
    // Arrow, page, Enter and Escape keys are taken in eventFilter before the line edit sees them.
    field_->installEventFilter(this);
    column->addWidget(field_);
    list_->setObjectName(u"switcherList"_s);
    list_->setModel(model_);
    list_->setItemDelegate(new QuickSwitchDelegate(list_));
    // The list never takes focus, so a click on it leaves the field focused and the keys keep
    // working.
    list_->setFocusPolicy(Qt::NoFocus);  // typing stays in the field
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setFixedHeight(metrics::kSwitcherList);
    list_->setAccessibleName(field_->placeholderText());
    connect(list_, &QListView::clicked, this,
            [this](const QModelIndex& index) { activate(index.row()); });
    column->addWidget(list_);
    empty_->setObjectName(u"switcherEmpty"_s);
    empty_->setProperty("role", "muted");
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setText(t(u"Nothing found."_s));
    empty_->setFixedHeight(metrics::kSwitcherList);
    empty_->hide();
    column->addWidget(empty_);

    debounce_.setSingleShot(true);
    debounce_.setInterval(kSearchDelayMs);
    // The timer reads the field text and generation_ when it fires, not when it was started, so
    // only the text as it stands after the pause is searched.
    connect(&debounce_, &QTimer::timeout, this,
            [this] { searchPeople(field_->text().trimmed(), generation_); });
    connect(field_, &QLineEdit::textChanged, this, &QuickSwitcher::onTextChanged);
    if (store_) {
        connect(store_, &ChatStore::changed, this, &QuickSwitcher::rebuild);
        // Signed out meanwhile: nothing is left to switch to.
        connect(store_, &QObject::destroyed, this, [this] {
            if (overlay_) {
                overlay_->dismiss();
            }
        });
    }
    // Fills the list with the store's chats before anything is typed, since an empty query matches
    // every chat.
    rebuild();
}

// The steps run in a set order: the generation is bumped before the rebuild so that a search
// answer arriving later is dropped. People are cleared so only chats show until a new answer
// arrives. current_ is reset so the first row is highlighted again.
void QuickSwitcher::onTextChanged() {
    debounce_.stop();
    ++generation_;  // an answer still on its way is for another text
    people_.clear();
    current_ = -1;
    rebuild();
    // Text that is empty after trimming starts no search, so clearing the field shows only the
    // chats.
    if (!field_->text().trimmed().isEmpty()) {
        debounce_.start();
    }
}

void QuickSwitcher::rebuild() {
    if (!store_) {
        return;
    }
    // The highlighted item is remembered by identity, not by index, so a store change that
    // reorders chats keeps the same chat highlighted.
    const Item kept = current_ >= 0 && current_ < items_.size() ? items_[current_] : Item{};
    const QString query = field_->text().trimmed();
    QList<Item> items;
    QList<QuickSwitchModel::Row> rows;
    // A person who already has a direct chat is left out of the people part, because that chat is
    // listed above already.
    QSet<QString> chatted;  // people with a one-to-one chat already
    for (const Chat& chat : store_->chats()) {
        if (chat.kind == ChatKind::direct && chat.other) {
            chatted.insert(*chat.other);
        }
    }
    for (qint64 id : chatsMatching(store_->chats(), query)) {
        const Chat* chat = store_->chat(id);
        items.append(Item{id, {}});
        rows.append(chatRow(*chat, store_->typing().value(id), store_->me()));
    }
    for (const Person& person : std::as_const(people_)) {
        // The signed-in user is never offered as a person to open.
        if (person.username == store_->me() || chatted.contains(person.username)) {
            continue;
        }
        items.append(Item{0, person.username});
        rows.append(personRow(person));
    }
    items_ = std::move(items);
    model_->setRows(std::move(rows));
    int current = -1;
    for (int i = 0; i < items_.size(); ++i) {
        // An identity match on chat id and user name moves the highlight to the kept item's new
        // index. With no match, row 0 is highlighted, or nothing when the list is empty.
        if (items_[i].chatId == kept.chatId && items_[i].username == kept.username) {
            current = i;
        }
    }
    setCurrent(current >= 0 ? current : (items_.isEmpty() ? -1 : 0));
    // Exactly one of the list and the "Nothing found." label is shown, and both have the same
    // fixed height, so the dialog does not change size.
    list_->setVisible(!items_.isEmpty());
    empty_->setVisible(items_.isEmpty());
}

void QuickSwitcher::setCurrent(int row) {
    // Clamping keeps the highlight on the list. For example, Down on the last row stays on the
    // last row, and Page Up from row 2 lands on row 0.
    current_ = items_.isEmpty() ? -1 : std::clamp(row, 0, int(items_.size()) - 1);
    model_->setCurrent(current_);
    if (current_ >= 0) {
        list_->scrollTo(model_->index(current_));
    }
}

bool QuickSwitcher::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses on the field are handled. Returning true stops the line edit from also
    // moving its cursor or acting on Enter or Escape.
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Down:
                setCurrent(current_ + 1);
                return true;
            case Qt::Key_Up:
                setCurrent(current_ - 1);
                return true;
            case Qt::Key_PageDown:
                setCurrent(current_ + 5);
                return true;
            case Qt::Key_PageUp:
                setCurrent(current_ - 5);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                activate(current_);
                return true;
            case Qt::Key_Escape:
                if (overlay_) {
                    overlay_->dismiss();
                }
                return true;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QuickSwitcher::activate(int row) {
    // busy_ blocks a second activation while a person's direct chat is still being started.
    if (row < 0 || row >= items_.size() || busy_) {
        return;
    }
    const Item item = items_[row];
    if (item.chatId != 0) {
        finish(item.chatId);
        return;
    }
    // A person row holds only a user name, so the full Person is looked up again in people_. If
    // people_ no longer holds that name, nothing happens.
    for (const Person& person : std::as_const(people_)) {
        if (person.username == item.username) {
            openPerson(person);
            return;
        }
    }
}

QCoro::Task<> QuickSwitcher::searchPeople(QString query, int generation) {
    // The QPointer lets the coroutine notice after each await that the switcher was deleted in the
    // meantime.
    QPointer<QuickSwitcher> self(this);
    // Each search is counted when it starts, before the await; answers_ counts only the answers
    // that are put in the list.
    ++searches_;
    QList<Person> found;
    try {
        if (searchOverride()) {
            found = co_await searchOverride()(query);
        } else if (auto* service = services().service) {
            found = co_await service->contacts(query);
        }
    } catch (...) {
        // On failure, people_ stays as onTextChanged left it (empty), so only the chats stay
        // listed.
        co_return;  // the chats stay; a failed search says nothing
    }
    // An answer is dropped when the text changed after its search began. For example, the search
    // for "an" was started with generation 3, but typing "ann" raised generation_ to 4.
    if (!self || generation != generation_) {
        co_return;
    }
    people_ = std::move(found);
    ++answers_;
    rebuild();
}

QCoro::Task<> QuickSwitcher::openPerson(Person person) {
    QPointer<QuickSwitcher> self(this);
    auto* service = services().service;
    if (!service) {
        co_return;
    }
    // busy_ is set before the first await and cleared on every path that goes on to show an error
    // or to finish. Only when the switcher is deleted does it stay set.
    busy_ = true;
    std::exception_ptr failure;
    qint64 chatId = 0;
    try {
        Chat chat = co_await service->direct(person.username);
        chatId = chat.id;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        busy_ = false;
        // The error is shown on the window's pages, because the switcher is inside an overlay.
        co_await showApiError(pages(), failure);
        co_return;
    }
    // The chat is in the store before it opens.
    if (QPointer<ChatStore> store = store_) {
        co_await store->refresh();
        if (!self) {
            co_return;
        }
    }
    busy_ = false;
    finish(chatId);
}

Navigator* QuickSwitcher::pages() const {
    // The overlay's parent is the window that open() put it over. The window itself may be the
    // Navigator, or it may hold one as a child.
    QWidget* window = overlay_ ? overlay_->parentWidget() : nullptr;
    if (auto* nav = qobject_cast<Navigator*>(window)) {
        return nav;
    }
    return window ? window->findChild<Navigator*>() : nullptr;
}

void QuickSwitcher::finish(qint64 chatId) {
    // Opened from the window's pages, which the switcher is not one of.
    Navigator* nav = pages();
    if (overlay_) {
        overlay_->dismiss();
    }
    if (nav) {
        openChat(nav, chatId);
    }
}

}  // namespace tovio
