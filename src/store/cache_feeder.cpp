#include "store/cache_feeder.h"

#include <utility>

#include "store/chat_store.h"
#include "store/local_cache.h"

namespace tovio {

CacheFeeder::CacheFeeder(ChatStore& store, std::shared_ptr<LocalCache> cache, QObject* parent)
    : QObject(parent), store_(store), cache_(std::move(cache)) {
    store_.setCache(cache_);
    if (auto kept = cache_->chats(); kept && !store_.loaded()) {
        store_.seed(std::move(kept->chats), kept->cursor);
    }
    // What the store starts with is what the cache holds.
    chats_ = store_.chats();
    delay_.setSingleShot(true);
    delay_.setInterval(kDelayMs);
    connect(&delay_, &QTimer::timeout, this, &CacheFeeder::write);
    connect(&store_, &ChatStore::changed, this, [this] {
        if (!delay_.isActive()) {
            delay_.start();
        }
    });
}

CacheFeeder::~CacheFeeder() {
    write();
}

void CacheFeeder::write() {
    delay_.stop();
    // A list seeded from the cache is written back only once the server brought it.
    if (!store_.loaded() || store_.stale()) {
        return;
    }
    const QList<Chat>& chats = store_.chats();
    if (!chats.isSharedWith(chats_)) {
        // The list written last may be the only copy left of it: freed on the worker.
        cache_->retire(std::exchange(chats_, chats));
        cache_->putChats(chats_, store_.cursor());
    }
    qsizetype paged = 0;
    for (const Chat& chat : chats) {
        if (chat.isSecret()) {
            continue;
        }
        if (++paged > LocalCache::kPagedChats) {
            break;
        }
        const QList<Message>* messages = store_.messages(chat.id);
        if (!messages) {
            continue;
        }
        QList<Message>& written = pages_[chat.id];
        if (!messages->isSharedWith(written) || written.isEmpty() != messages->isEmpty()) {
            written = *messages;
            cache_->putPage(chat, written, store_.hasMore(chat.id).value_or(false));
        }
    }
}

}  // namespace tovio
