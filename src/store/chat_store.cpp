/*
 * Holds the signed-in user's chat list, the message lists of opened chats, the sync cursor and the
 * opened secret files, and keeps them current against the chat service. start loads keys,
 * refreshes the list once, then starts a timer whose ticks call syncNow for incremental answers.
 * Every network action runs inside _guard, which records the error text and, on a 401, stops the
 * timer and calls onExpired. Sending shows a local message with a negative id at once and replaces
 * it with the server's copy when the call returns. Secret chats seal text and files before sending
 * and open them on arrival with keys_.
 */
#include "store/chat_store.h"

#include <openssl/crypto.h>

#include <QCoroSignal>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <algorithm>
#include <exception>

#include "api/api.h"
#include "api/chat_service.h"
#include "crypto/secret_keys.h"
#include "store/local_cache.h"

namespace tovio {

namespace {

// Local messages (negative ids) sort after every confirmed one and compare equal among
// themselves.
constexpr qint64 kLocalSortKey = qint64(1) << 40;

// The sync call, read here rather than through the catalogue so that the cursor can be taken
// before the rest of the answer is parsed.
constexpr char kSyncPath[] = "/api/v1/chat/sync";

// Local ids are negative and all map to 2^40. So ids 5, -1 and -2 get the keys 5, 2^40 and 2^40,
// and a stable sort keeps the two local messages in the order they were added.
qint64 sortKey(qint64 id) {
    return id < 0 ? kLocalSortKey : id;
}

// A chat with no last activity counts as 0, so it sorts after every dated chat with the same
// pinned state.
qint64 lastAtMs(const Chat& chat) {
    return chat.lastAt ? chat.lastAt->toMSecsSinceEpoch() : 0;
}

// Display order of the chat list: pinned first, then newest activity first.
bool chatBefore(const Chat& a, const Chat& b) {
    // Pinned chats come first whatever their times; within each group, a larger lastAt comes
    // first.
    if (a.pinned != b.pinned) {
        return a.pinned;
    }
    return lastAtMs(a) > lastAtMs(b);
}

// Decides a list's sorted flag, which lets _upsertMessage use binary search instead of appending
// and sorting.
bool ascending(const QList<Message>& items) {
    return std::is_sorted(items.cbegin(), items.cend(), [](const Message& a, const Message& b) {
        return sortKey(a.id) < sortKey(b.id);
    });
}

// The sync cursor as the records read integers: a number or a numeric text, else 0.
qint64 readCursor(const QJsonValue& value) {
    // 42.0 gives 42 and 42.5 gives 0; the text "17" gives 17 and "x" gives 0; any other JSON type
    // gives 0.
    if (value.isDouble()) {
        const double d = value.toDouble();
        const qint64 i = value.toInteger();
        return double(i) == d ? i : 0;
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 i = value.toString().toLongLong(&ok);
        return ok ? i : 0;
    }
    return 0;
}

}  // namespace

// Only stores its collaborators; nothing is fetched and no timer runs until start.
ChatStore::ChatStore(ChatService& service, QString me, ExpiredFn onExpired, KeyLoader loadKeys,
                     QObject* parent)
    : QObject(parent),
      service_(service),
      me_(std::move(me)),
      onExpired_(std::move(onExpired)),
      loadKeys_(std::move(loadKeys)) {}

ChatStore::~ChatStore() {
    // Opened secret files do not outlive the signed-in user's store.
    for (auto& [url, bytes] : secretFiles_) {
        // OPENSSL_cleanse overwrites each non-empty buffer before the list is destroyed.
        if (!bytes.isEmpty()) {
            OPENSSL_cleanse(bytes.data(), std::size_t(bytes.size()));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Reading

const QList<Message>* ChatStore::messages(qint64 chatId) const {
    // Null means no list was ever stored for the chat, i.e. it was not opened. The pointer refers
    // into messages_ and stays valid only until that hash changes.
    const auto it = messages_.constFind(chatId);
    return it == messages_.cend() ? nullptr : &it->items;
}

std::optional<bool> ChatStore::hasMore(qint64 chatId) const {
    // nullopt when no page of the chat has been loaded, which is different from a page that said
    // there is nothing older.
    const auto it = hasMore_.constFind(chatId);
    if (it == hasMore_.cend()) {
        return std::nullopt;
    }
    return *it;
}

const Chat* ChatStore::chat(qint64 id) const {
    for (const Chat& c : chats_) {
        if (c.id == id) {
            return &c;
        }
    }
    return nullptr;
}

Chat* ChatStore::findChat(qint64 id) {
    for (Chat& c : chats_) {
        if (c.id == id) {
            return &c;
        }
    }
    return nullptr;
}

// Archived and muted chats do not count toward the total.
qint64 ChatStore::totalUnread() const {
    qint64 total = 0;
    for (const Chat& c : chats_) {
        if (!c.archived && !c.muted) {
            total += c.unread;
        }
    }
    return total;
}

Tick ChatStore::tickOf(const Message& message) const {
    return tickFor(message, message.sender == me_, chat(message.chatId));
}

// ---------------------------------------------------------------------------------------------
// Life cycle

QCoro::Task<> ChatStore::start() {
    // Keys are loaded first so that refresh can already open secret previews. Each await is
    // followed by a check that the store still exists.
    QPointer self(this);
    co_await _ensureKeys();
    if (!self) {
        co_return;
    }
    co_await refresh();
    if (!self) {
        co_return;
    }
    startTimer();
}

void ChatStore::startTimer() {
    // A second call while the timer exists does nothing, so overlapping starts do not run two
    // timers.
    if (timer_) {
        return;
    }
    timer_ = new QTimer(this);
    timer_->setInterval(kSyncIntervalMs);
    connect(timer_, &QTimer::timeout, this, [this] { syncNow(); });
    timer_->start();
}

void ChatStore::stop() {
    if (timer_) {
        timer_->stop();
        // deleteLater leaves deletion to the event loop, and clearing timer_ lets a later
        // startTimer make a new one.
        timer_->deleteLater();
        timer_ = nullptr;
    }
}

// Runs one network action and turns its outcome into a bool: true on success, false on any
// exception, and false if the store is destroyed meanwhile. ApiException is caught first so its
// status and message are kept; any other exception becomes the fixed network error text.
QCoro::Task<bool> ChatStore::_guard(QCoro::Task<> action) {
    QPointer self(this);
    std::optional<ApiException> failure;
    bool other = false;
    try {
        co_await std::move(action);
    } catch (const ApiException& e) {
        failure = e;
    } catch (const std::exception&) {
        other = true;
    }
    if (!self) {
        co_return false;
    }
    if (failure) {
        // An expired session (401) stops periodic syncing before the owner's handler runs, and the
        // handler's message still becomes error_.
        if (failure->status == 401) {
            stop();
            if (onExpired_) {
                // The owner may discard this store while ending the session: keep a copy.
                const ExpiredFn expired = onExpired_;
                co_await expired();
                if (!self) {
                    co_return false;
                }
            }
        }
        error_ = failure->message;
        co_return false;
    }
    if (other) {
        error_ = QString::fromUtf8(kNetworkErrorText);
        co_return false;
    }
    // A success clears any earlier error, which endPass then notices as a change.
    error_.reset();
    co_return true;
}

QCoro::Task<> ChatStore::refresh() {
    co_await _guard(refreshAction());
}

// Replaces the whole chat list with the server's, so a list seeded from the cache stops being
// stale here.
QCoro::Task<> ChatStore::refreshAction() {
    QPointer self(this);
    ChatList list = co_await service_.chats();
    if (!self) {
        co_return;
    }
    for (Chat& c : list.chats) {
        c = _revealChat(std::move(c));
    }
    chats_ = std::move(list.chats);
    cursor_ = list.cursor;
    loaded_ = true;
    stale_ = false;
    _sort();
    notify();
}

// Shows a kept list at once but marks it stale, so the next sync pass fetches the full list
// instead of asking for changes after the kept cursor.
void ChatStore::seed(QList<Chat> chats, qint64 cursor) {
    chats_ = std::move(chats);
    cursor_ = cursor;
    loaded_ = true;
    stale_ = true;
    _sort();
    notify();
}

QCoro::Task<> ChatStore::syncNow() {
    // A pass already in flight makes this call return, so timer ticks during a slow answer are
    // dropped rather than queued.
    if (syncing_) {
        co_return;
    }
    // The error before the pass is remembered so that a pass changing only the error text still
    // tells listeners.
    const std::optional<QString> errorBefore = beginPass();
    QPointer self(this);
    co_await _guard(syncAction());
    if (!self) {
        co_return;
    }
    endPass(errorBefore);
}

std::optional<QString> ChatStore::beginPass() {
    syncing_ = true;
    passChanged_ = false;
    return error_;
}

void ChatStore::endPass(const std::optional<QString>& errorBefore) {
    syncing_ = false;
    // Most passes bring nothing: listeners hear only of a pass that changed the picture.
    if (passChanged_ || error_ != errorBefore) {
        notify();
    }
}

// Sends the stored cursor and hands the answer to takeSyncAnswer; a stale list takes the full
// refresh instead.
QCoro::Task<> ChatStore::syncAction() {
    QPointer self(this);
    if (stale_) {
        // A list kept from an earlier run is replaced whole once the server answers (and that
        // tells the listeners itself).
        co_await refreshAction();
        co_return;
    }
    TextPairs query;
    query.append({QString::fromLatin1("cursor"), QString::number(cursor_)});
    const QJsonObject answer =
        co_await service_.api().get(QString::fromLatin1(kSyncPath), std::move(query));
    if (!self) {
        co_return;
    }
    takeSyncAnswer(answer);
}

void ChatStore::takeSyncAnswer(const QJsonObject& answer) {
    // The cursor is taken before anything else, so an answer that cannot be read in full is
    // skipped from the failure on and the next pass goes on after it.
    cursor_ = readCursor(answer.value(QStringLiteral("cursor")));
    std::optional<SyncResult> result;
    try {
        // When the answer cannot be parsed whole, whatever can be read is applied and the
        // exception is rethrown, so _guard still records an error for the pass.
        result = SyncResult::fromJson(answer);
    } catch (const std::exception&) {
        applyReadable(answer);
        throw;
    }
    passChanged_ = _apply(std::move(*result));
}
// A failure among the chats stops both loops, while a failure among the messages stops only the
// messages. passChanged_ is set unconditionally, so listeners hear of such a pass.
void ChatStore::applyReadable(const QJsonObject& answer) {
    // Chats, then messages, each up to the first that cannot be read; nothing after that.
    passChanged_ = true;
    bool failed = false;
    const QJsonValue chats = answer.value(QStringLiteral("chats"));
    if (chats.isArray()) {
        for (const QJsonValue& value : chats.toArray()) {
            if (!value.isObject()) {
                failed = true;
                break;
            }
            try {
                putSynced(_revealChat(Chat::fromJson(value.toObject())));
            } catch (const std::exception&) {
                failed = true;
                break;
            }
        }
    } else if (!chats.isUndefined() && !chats.isNull()) {
        failed = true;
    }
    const QJsonValue messages = answer.value(QStringLiteral("messages"));
    if (!failed && messages.isArray()) {
        for (const QJsonValue& value : messages.toArray()) {
            if (!value.isObject()) {
                break;
            }
            try {
                _upsertMessage(_reveal(Message::fromJson(value.toObject())));
            } catch (const std::exception&) {
                break;
            }
        }
    }
    _sort();
}

// A known chat is replaced whole and a new one is appended; the caller sorts afterwards.
void ChatStore::putSynced(Chat chat) {
    if (Chat* existing = findChat(chat.id)) {
        *existing = std::move(chat);
    } else {
        chats_.append(std::move(chat));
    }
}

// Returns whether anything shown changed. remaining counts down as the expected batch size, so
// with three messages _upsertMessage is given 3, 2 and 1, and the first insertion into a full list
// reserves room for all three.
bool ChatStore::_apply(SyncResult result) {
    cursor_ = result.cursor;
    bool changed = !result.chats.isEmpty() || !result.messages.isEmpty();
    for (Chat& c : result.chats) {
        putSynced(_revealChat(std::move(c)));
    }
    bool incomingForOpen = false;
    qsizetype remaining = result.messages.size();
    for (Message& m : result.messages) {
        // Only messages from someone else into the chat currently open lead to a read mark after
        // the batch.
        if (openChatId_ && m.chatId == *openChatId_ && m.sender != me_) {
            incomingForOpen = true;
        }
        _upsertMessage(_reveal(std::move(m)), remaining--);
    }
    // For each chat the user left, both the chat and its message list go, and removing either one
    // counts as a change.
    for (qint64 id : std::as_const(result.left)) {
        changed = chats_.removeIf([id](const Chat& c) { return c.id == id; }) > 0 || changed;
        changed = messages_.remove(id) || changed;
    }
    // Calls come whole in every answer; ringing ones are rare, so any call counts as a change.
    changed = changed || typing_ != result.typing || !calls_.isEmpty() || !result.calls.isEmpty();
    typing_.swap(result.typing);
    calls_.swap(result.calls);
    if (!changed) {
        return false;
    }
    _sort();
    if (incomingForOpen) {
        markRead(*openChatId_);
    }
    return true;
}

// Only chats with a stored list take messages; a message for a chat that was never opened is
// dropped. A known id is replaced in place, and a new id goes after every message with the same
// key.
void ChatStore::_upsertMessage(Message message, qsizetype expected) {
    const auto it = messages_.find(message.chatId);
    if (it == messages_.end()) {
        return;
    }
    MessageList& list = *it;
    QList<Message>& items = list.items;
    // Only grows when the list is full and more of the batch follows.
    if (items.size() == items.capacity() && expected > 1) {
        // Grow once for the rest of a batch rather than once per message.
        items.reserve(items.size() + expected);
    }
    const qint64 key = sortKey(message.id);
    if (list.sorted) {
        // Binary search by key; local messages share one key, so look through their run.
        auto pos = std::lower_bound(items.begin(), items.end(), key,
                                    [](const Message& m, qint64 k) { return sortKey(m.id) < k; });
        // Example: with keys 3, 7 and 2^40 (id -1), id 5 finds no match at 7, and upper_bound
        // inserts it before 7. Id -2 scans the local run without a match and goes after -1.
        for (auto at = pos; at != items.end() && sortKey(at->id) == key; ++at) {
            if (at->id == message.id) {
                *at = std::move(message);
                return;
            }
        }
        // Appending and then sorting stably puts it after every equal key.
        auto end = std::upper_bound(pos, items.end(), key,
                                    [](qint64 k, const Message& m) { return k < sortKey(m.id); });
        items.insert(end, std::move(message));
        return;
    }
    // An unsorted list is searched linearly, then the append is followed by one stable sort, after
    // which the list counts as sorted.
    for (Message& m : items) {
        if (m.id == message.id) {
            m = std::move(message);
            return;
        }
    }
    items.append(std::move(message));
    std::stable_sort(items.begin(), items.end(), [](const Message& a, const Message& b) {
        return sortKey(a.id) < sortKey(b.id);
    });
    list.sorted = true;
}

void ChatStore::_sort() {
    // Most calls find the list in order and skip the sort; the stable sort keeps chats with equal
    // keys in their current order.
    if (std::is_sorted(chats_.cbegin(), chats_.cend(), chatBefore)) {
        return;
    }
    std::stable_sort(chats_.begin(), chats_.end(), chatBefore);
}

QCoro::Task<> ChatStore::open(qint64 chatId) {
    QPointer self(this);
    // Set before any await, so sync passes during the load already mark incoming messages read.
    openChatId_ = chatId;
    // Only a chat with no list yet, and only one that is not secret, gets the kept page from the
    // cache.
    if (cache_ && !messages_.contains(chatId) && !isSecretChat(chatId)) {
        // The page kept from an earlier run shows until the server's comes.
        if (auto kept = cache_->page(chatId)) {
            MessageList list;
            list.items = std::move(kept->messages);
            list.sorted = ascending(list.items);
            messages_.insert(chatId, std::move(list));
            hasMore_.insert(chatId, kept->hasMore);
            notify();
        }
    }
    co_await _guard(openAction(chatId));
    if (!self) {
        co_return;
    }
    // Listeners are told even when the load failed, so the error shows, and the chat is marked
    // read either way.
    notify();
    markRead(chatId);
}

QCoro::Task<> ChatStore::openAction(qint64 chatId) {
    QPointer self(this);
    // Fetches the chat's details only when the list does not have the chat, and checks again after
    // the wait because a sync may have added it meanwhile.
    if (!chat(chatId)) {
        ChatDetail detail = co_await service_.chat(chatId);
        if (!self) {
            co_return;
        }
        if (!chat(chatId)) {
            chats_.append(_revealChat(std::move(detail.chat)));
            _sort();
        }
    }
    // Anchor 0 asks for the newest page, and the stored list is replaced whole, including any page
    // taken from the cache.
    MessagePage page = co_await service_.messages(chatId, 0);
    if (!self) {
        co_return;
    }
    MessageList list;
    list.items = std::move(page.messages);
    revealAll(list.items);
    list.sorted = ascending(list.items);
    messages_.insert(chatId, std::move(list));
    hasMore_.insert(chatId, page.hasMore);
}
void ChatStore::close(qint64 chatId) {
    // Only the chat currently open is cleared, so a late close of an earlier chat leaves the new
    // one open.
    if (openChatId_ == chatId) {
        openChatId_.reset();
    }
}

QCoro::Task<> ChatStore::loadOlder(qint64 chatId) {
    const auto it = messages_.constFind(chatId);
    // Runs only when the chat has messages and its last page said there is more; an unknown
    // hasMore counts as false.
    if (it == messages_.cend() || it->items.isEmpty() || hasMore_.value(chatId, false) != true) {
        co_return;
    }
    // The anchor is the oldest confirmed id. Local ids are skipped, and a list with only local
    // messages uses its first id.
    qint64 anchor = it->items.first().id;
    for (const Message& m : it->items) {
        if (m.id > 0) {
            anchor = m.id;
            break;
        }
    }
    QPointer self(this);
    co_await _guard(olderAction(chatId, anchor));
    if (!self) {
        co_return;
    }
    notify();
}

QCoro::Task<> ChatStore::olderAction(qint64 chatId, qint64 anchor) {
    QPointer self(this);
    MessagePage page = co_await service_.messages(chatId, anchor);
    if (!self) {
        co_return;
    }
    // The chat's list is looked up again after the wait rather than kept across it.
    const auto found = messages_.find(chatId);
    if (found == messages_.end()) {
        // The chat went away meanwhile (left or removed): nothing to put the page in.
        co_return;
    }
    QList<Message>& items = found->items;
    QSet<qint64> known;
    known.reserve(items.size());
    for (const Message& m : std::as_const(items)) {
        known.insert(m.id);
    }
    QList<Message> older = std::move(page.messages);
    // Messages already in the list are dropped from the new page, so an overlapping page adds only
    // unseen ids.
    older.removeIf([&known](const Message& m) { return known.contains(m.id); });
    revealAll(older);
    older.reserve(older.size() + items.size());
    // The list stays sorted only if the older page is ascending and its last key is not above the
    // list's first; for example, page keys 2 and 4 before list keys 5 and 9 join, but 2 and 6 do
    // not.
    const bool joins =
        older.isEmpty() || items.isEmpty() || sortKey(older.last().id) <= sortKey(items.first().id);
    found->sorted = found->sorted && ascending(older) && joins;
    older.append(std::move(items));
    items = std::move(older);
    hasMore_.insert(chatId, page.hasMore);
}
// Reads up to the highest id held for the chat. Local ids are negative and never exceed 0, so a
// list of only local messages sends no read call.
QCoro::Task<> ChatStore::markRead(qint64 chatId) {
    qint64 upTo = 0;
    if (const auto* list = messages(chatId)) {
        for (const Message& m : *list) {
            upTo = std::max(upTo, m.id);
        }
    }
    if (Chat* c = findChat(chatId); c && c->unread > 0) {
        *c = c->copyWith(std::nullopt, 0);
        notify();
    }
    if (upTo > 0) {
        co_await _guard(readAction(chatId, upTo));
    }
}

QCoro::Task<> ChatStore::readAction(qint64 chatId, qint64 upTo) {
    co_await service_.read(chatId, upTo);
}
// Drops the chat and its message list; its hasMore entry is left as it is.
void ChatStore::removeChat(qint64 chatId) {
    chats_.removeIf([chatId](const Chat& c) { return c.id == chatId; });
    messages_.remove(chatId);
    notify();
}

void ChatStore::removeLocal(qint64 chatId, qint64 messageId) {
    dropMessage(chatId, messageId);
    notify();
}

// Does not notify; each caller tells listeners itself once its other steps are done.
void ChatStore::dropMessage(qint64 chatId, qint64 messageId) {
    const auto it = messages_.find(chatId);
    if (it != messages_.end()) {
        it->items.removeIf([messageId](const Message& m) { return m.id == messageId; });
    }
}

void ChatStore::replaceMessage(Message message) {
    // Answers to a reaction or an edit carry the quote (and any part left to the server) sealed.
    // A screen may hand back the text it already shows opened: that is no plain text from the
    // server, so the copy it replaces says whether it was sealed.
    bool wasUnsealed = false;
    bool known = false;
    if (const auto it = messages_.find(message.chatId); it != messages_.end()) {
        for (const Message& m : it->items) {
            if (m.id == message.id) {
                known = true;
                wasUnsealed = m.unsealed;
                break;
            }
        }
    }
    // Example: the screen hands back opened text for a known message, so isCipher is false, and
    // the message keeps its earlier unsealed flag instead of the one _reveal would set for plain
    // text.
    const bool keptOpened = known && !SecretKeys::isCipher(message.text);
    Message shown = _reveal(std::move(message));
    if (keptOpened) {
        shown.unsealed = wasUnsealed;
    }
    _upsertMessage(std::move(shown));
    notify();
}

void ChatStore::_putChat(Chat chat) {
    if (Chat* existing = findChat(chat.id)) {
        // Keep the preview as it was shown: it may have been opened already.
        std::optional<Preview> last = std::move(existing->last);
        *existing = std::move(chat);
        existing->last = std::move(last);
    } else {
        // A chat not yet in the list goes through _revealChat, so its preview is opened when it is
        // sealed.
        chats_.append(_revealChat(std::move(chat)));
    }
    notify();
}

// ---------------------------------------------------------------------------------------------
// Sending

Message ChatStore::localMessage(qint64 chatId) {
    Message m;
    m.id = nextLocalId_--;
    m.chatId = chatId;
    m.sender = me_;
    m.createdAt = QDateTime::currentDateTimeUtc();
    m.pending = true;
    return m;
}

void ChatStore::appendLocal(Message local) {
    // operator[] creates an empty list for a chat with none, so a message sent into an unloaded
    // chat still shows.
    MessageList& list = messages_[local.chatId];
    // A confirmed id above 2^40 would sort after local messages, so appending a local one after it
    // would break the order and clears the sorted flag.
    if (!list.items.isEmpty() && sortKey(list.items.last().id) > kLocalSortKey) {
        list.sorted = false;
    }
    list.items.append(std::move(local));
    notify();
}

// Shows the local copy at once. The quote carries the replied-to message's id, sender, kind and
// text, and only the reply id is sent to the server.
QCoro::Task<std::optional<QString>> ChatStore::sendText(qint64 chatId, QString text,
                                                        std::optional<Message> replyTo) {
    Message local = localMessage(chatId);
    local.kind = MessageKind::text;
    local.text = text;
    if (replyTo) {
        Preview quote;
        quote.id = replyTo->id;
        quote.sender = replyTo->sender;
        quote.kind = replyTo->kind;
        quote.text = replyTo->text;
        local.replyTo = std::move(quote);
    }
    const qint64 localId = local.id;
    const std::optional<qint64> replyId =
        replyTo ? std::optional<qint64>(replyTo->id) : std::nullopt;
    appendLocal(std::move(local));

    QPointer self(this);
    const bool ok = co_await _guard(sendTextAction(chatId, text, replyId, localId));
    co_return co_await finishSend(self, ok, chatId, localId);
}

QCoro::Task<> ChatStore::sendTextAction(qint64 chatId, QString text, std::optional<qint64> replyId,
                                        qint64 localId) {
    QPointer self(this);
    // In a secret chat the text is sealed first. sealFor throws a 409 when the chat is not active
    // yet, and _guard turns that into the returned error.
    const QString body = isSecretChat(chatId) ? sealFor(chatId, text) : text;
    Message sent = co_await service_.sendText(chatId, body, replyId);
    if (!self) {
        co_return;
    }
    // The local copy is replaced by the server's message, which is opened again like any message
    // arriving by sync.
    dropMessage(chatId, localId);
    _upsertMessage(_reveal(std::move(sent)));
}
QCoro::Task<std::optional<QString>> ChatStore::sendFile(qint64 chatId, UploadFile file,
                                                        QString kind, qint64 duration,
                                                        std::optional<Message> replyTo) {
    // An empty kind is sent as "document", and the local message's kind is taken from the same
    // text.
    const QString sentKind = kind.isEmpty() ? QStringLiteral("document") : kind;
    Message local = localMessage(chatId);
    local.kind = messageKindOf(sentKind);
    local.mediaName = file.name;
    local.duration = duration;
    local.localPath = file.path;
    const qint64 localId = local.id;
    const std::optional<qint64> replyId =
        replyTo ? std::optional<qint64>(replyTo->id) : std::nullopt;
    appendLocal(std::move(local));

    QPointer self(this);
    const bool ok = co_await _guard(
        sendFileAction(chatId, std::move(file), sentKind, duration, replyId, localId));
    co_return co_await finishSend(self, ok, chatId, localId);
}

QCoro::Task<> ChatStore::sendFileAction(qint64 chatId, UploadFile file, QString kind,
                                        qint64 duration, std::optional<qint64> replyId,
                                        qint64 localId) {
    QPointer self(this);
    QString caption;
    // The file content is read into memory, sealed and sent as "secret.bin". A file that cannot be
    // opened throws, and with neither bytes nor a path the sealed content is empty.
    if (isSecretChat(chatId)) {
        // The real name travels only inside the sealed caption.
        caption = sealFor(chatId, QString(), file.name);
        QByteArray content;
        if (file.bytes) {
            content = *file.bytes;
        } else if (file.path) {
            QFile in(*file.path);
            if (!in.open(QIODevice::ReadOnly)) {
                throw std::runtime_error("cannot read the file to send");
            }
            content = in.readAll();
        }
        file = UploadFile{QStringLiteral("secret.bin"), std::nullopt,
                          keys_->seal(chatId, peerKeyOf(chatId), content)};
    }
    Message sent =
        co_await service_.sendFile(chatId, std::move(file), caption, duration, kind, replyId);
    if (!self) {
        co_return;
    }
    dropMessage(chatId, localId);
    _upsertMessage(_reveal(std::move(sent)));
}
// Returns nullopt on success and the error text otherwise; a destroyed store yields the network
// error text. A failed send removes its local copy, and either way a sync pass is started.
QCoro::Task<std::optional<QString>> ChatStore::finishSend(QPointer<ChatStore> self, bool ok,
                                                          qint64 chatId, qint64 localId) {
    if (!self) {
        co_return std::optional<QString>(QString::fromUtf8(kNetworkErrorText));
    }
    if (!ok) {
        dropMessage(chatId, localId);
    }
    std::optional<QString> failure = ok ? std::nullopt : error_;
    notify();
    syncNow();
    co_return failure;
}

bool ChatStore::isSecretChat(qint64 chatId) const {
    const Chat* c = chat(chatId);
    return c && c->isSecret();
}

// An empty string for a chat that is not known or has no secret part.
QString ChatStore::peerKeyOf(qint64 chatId) const {
    const Chat* c = chat(chatId);
    return c && c->secret ? c->secret->peerKey : QString();
}

QString ChatStore::sealFor(qint64 chatId, const QString& text, const std::optional<QString>& name) {
    const Chat* c = chat(chatId);
    // Sealing needs a known chat with an active secret part and loaded keys; otherwise the 409
    // message explains that both sides must accept.
    if (!c || !c->secret || !c->secret->active() || !keys_) {
        throw ApiException(409, QStringLiteral("The secret chat starts once both of you have "
                                               "accepted it."));
    }
    return keys_->sealText(chatId, c->secret->peerKey, text, name);
}

// nullopt when the chat is not secret, keys are missing, or the text does not open.
std::optional<QString> ChatStore::openFor(qint64 chatId, const QString& sealed) const {
    const Chat* c = chat(chatId);
    if (!c || !c->secret || !keys_) {
        return std::nullopt;
    }
    auto opened = keys_->openText(chatId, c->secret->peerKey, sealed);
    if (!opened) {
        return std::nullopt;
    }
    return opened->text;
}

// ---------------------------------------------------------------------------------------------
// Secret content

Message ChatStore::_reveal(Message message) const {
    if (keys_) {
        revealInPlace(message, chat(message.chatId));
    }
    return message;
}

// Looks a chat up only when the chat id changes from the previous message, so a page from one chat
// costs one lookup.
void ChatStore::revealAll(QList<Message>& items) const {
    if (!keys_) {
        return;
    }
    // A page is one chat: look it up once.
    const Chat* c = nullptr;
    for (Message& m : items) {
        if (!c || c->id != m.chatId) {
            c = chat(m.chatId);
        }
        revealInPlace(m, c);
    }
}

// Leaves alone messages outside secret chats, system messages and deleted ones. Sealed text is
// opened together with the file name; text that does not open is cleared and the message is marked
// locked.
void ChatStore::revealInPlace(Message& message, const Chat* chat) const {
    if (!chat || !chat->isSecret() || message.isSystem() || message.deleted) {
        return;
    }
    static const QString noKey;
    const QString& peer = chat->secret ? chat->secret->peerKey : noKey;
    if (SecretKeys::isCipher(message.text)) {
        if (auto opened = keys_->openText(message.chatId, peer, message.text)) {
            message.text = std::move(opened->text);
            message.mediaName = std::move(opened->name);
        } else {
            message.text.clear();
            message.locked = true;
        }
    } else if (!message.text.isEmpty() || !message.mediaUrl.isEmpty()) {
        // Every client seals what it sends here: plain content came from somewhere else.
        message.unsealed = true;
    }
    // A sealed quote that does not open shows the locked preview text instead.
    if (message.replyTo && SecretKeys::isCipher(message.replyTo->text)) {
        auto opened = keys_->openText(message.chatId, peer, message.replyTo->text);
        message.replyTo->text =
            opened ? std::move(opened->text) : QString::fromUtf8(kLockedPreview);
    }
}

// Opens a secret chat's last-message preview. Plain previews are marked unsealed unless they are
// system messages, deleted or empty; sealed ones show the opened text, the opened name when the
// text is empty (a file), or the locked preview.
Chat ChatStore::_revealChat(Chat chat) const {
    if (!keys_ || !chat.isSecret() || !chat.last) {
        return chat;
    }
    if (!SecretKeys::isCipher(chat.last->text)) {
        Preview& last = *chat.last;
        last.unsealed = last.kind != MessageKind::system && !last.deleted && !last.text.isEmpty();
        return chat;
    }
    const QString peer = chat.secret ? chat.secret->peerKey : QString();
    auto opened = keys_->openText(chat.id, peer, chat.last->text);
    if (!opened) {
        chat.last->text = QString::fromUtf8(kLockedPreview);
    } else if (!opened->text.isEmpty()) {
        chat.last->text = std::move(opened->text);
    } else {
        chat.last->text = std::move(opened->name);
    }
    return chat;
}

// Opened files are kept by media URL, and a hit returns at once without a network call.
QCoro::Task<QByteArray> ChatStore::secretFile(Message message) {
    for (const auto& [url, bytes] : std::as_const(secretFiles_)) {
        if (url == message.mediaUrl) {
            co_return bytes;
        }
    }
    QPointer self(this);
    const QByteArray sealed = co_await service_.api().bytes(message.mediaUrl);
    if (!self) {
        // Throws when the store is gone or the chat cannot be opened here, so callers such as the
        // video page and the voice notes show their failure.
        throw std::runtime_error("the chat store went away");
    }
    const Chat* c = chat(message.chatId);
    if (!c || !c->secret || !keys_) {
        throw std::runtime_error("not an opened secret chat on this device");
    }
    QByteArray opened = keys_->open(message.chatId, c->secret->peerKey, sealed);
    // The oldest entries are dropped first, keeping the list below kSecretFileCacheSize before the
    // new one is added.
    while (secretFiles_.size() >= kSecretFileCacheSize) {
        secretFiles_.removeFirst();
    }
    secretFiles_.append({message.mediaUrl, opened});
    co_return opened;
}

QCoro::Task<> ChatStore::_ensureKeys() {
    QPointer self(this);
    // A second caller waits for the first caller's keysSettled signal instead of loading the keys
    // twice.
    if (keysLoading_) {
        // Another start is at it (a resume overlapping the first start): its outcome is ours.
        co_await qCoro(this, &ChatStore::keysSettled);
        co_return;
    }
    keysLoading_ = true;
    co_await loadAndRegisterKeys();
    if (!self) {
        co_return;
    }
    keysLoading_ = false;
    emit keysSettled();
}

// Loads the keys only once, sets the device id on the API on every call, and registers the public
// key until one registration has succeeded.
QCoro::Task<> ChatStore::loadAndRegisterKeys() {
    QPointer self(this);
    try {
        if (!keys_ && loadKeys_) {
            auto loaded = co_await loadKeys_();
            if (!self) {
                co_return;
            }
            keys_ = std::move(loaded);
        }
        if (!keys_) {
            co_return;
        }
        service_.api().deviceId = keys_->deviceId();
        if (!keyRegistered_) {
            co_await service_.registerKey(keys_->deviceId(), keys_->publicKey(),
                                          QString::fromLatin1(kDeviceLabel));
            if (!self) {
                co_return;
            }
            keyRegistered_ = true;
        }
    } catch (const std::exception&) {
        // Without keys secret chats stay closed on this device; the next start tries again.
    }
}

// Not run through _guard, so errors from starting the chat reach the caller. The refresh brings
// the new chat into the list, and its id is returned even if the store went away.
QCoro::Task<qint64> ChatStore::startSecret(QString user) {
    QPointer self(this);
    co_await _ensureKeys();
    Chat created = co_await service_.startSecret(user);
    if (self) {
        co_await refresh();
    }
    co_return created.id;
}

// The accepted chat is put in the list before opening it, so open does not need to fetch its
// details.
QCoro::Task<> ChatStore::acceptSecret(qint64 chatId) {
    QPointer self(this);
    co_await _ensureKeys();
    Chat accepted = co_await service_.acceptSecret(chatId);
    if (!self) {
        co_return;
    }
    _putChat(std::move(accepted));
    co_await open(chatId);
}

// The chat is removed locally only after the server has ended it; an exception leaves it in place.
QCoro::Task<> ChatStore::endSecret(qint64 chatId) {
    QPointer self(this);
    co_await service_.endSecret(chatId);
    if (self) {
        removeChat(chatId);
    }
}

// Stores the changed chat right away, then syncs so messages affected by the new timer arrive.
QCoro::Task<> ChatStore::secretTimer(qint64 chatId, qint64 seconds) {
    QPointer self(this);
    Chat changedChat = co_await service_.secretTimer(chatId, seconds);
    if (!self) {
        co_return;
    }
    _putChat(std::move(changedChat));
    co_await syncNow();
}

}  // namespace tovio
