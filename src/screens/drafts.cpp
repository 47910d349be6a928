/*
 * Keeps one draft per chat in memory and, after persistTo(), mirrors changes to the local cache
 * and tells the single listener.
 */
#include "screens/drafts.h"

#include "store/local_cache.h"

namespace tovio {

void Drafts::keep(qint64 chatId, Draft draft) {
    const Draft before = drafts_.value(chatId);
    // Two drafts match when their text matches and both or neither answer a message with the same
    // id.
    const bool same = before.text == draft.text && bool(before.replyTo) == bool(draft.replyTo) &&
                      (!draft.replyTo || before.replyTo->id == draft.replyTo->id);
    if (draft.empty()) {
        drafts_.remove(chatId);
    } else {
        drafts_.insert(chatId, draft);
    }
    // Memory is updated either way, but an unchanged draft causes no disk write or listener call.
    if (same) {
        return;
    }
    // An emptied draft is forgotten on disk whatever the chat; a written one only where allowed.
    if (cache_ && (draft.empty() || (keepable_ && keepable_(chatId)))) {
        cache_->putDraft(chatId, CachedDraft{std::move(draft.text), std::move(draft.replyTo)});
    }
    if (listener_) {
        listener_();
    }
}

void Drafts::persistTo(std::shared_ptr<LocalCache> cache, Keepable keepable) {
    cache_ = std::move(cache);
    keepable_ = std::move(keepable);
    if (!cache_) {
        return;
    }
    const QHash<qint64, CachedDraft> kept = cache_->drafts();
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        // Drafts written during this run win over those loaded from the cache for the same chat.
        if (!drafts_.contains(it.key())) {
            drafts_.insert(it.key(), Draft{it->text, it->replyTo});
        }
    }
    if (!kept.isEmpty() && listener_) {
        listener_();
    }
}

}  // namespace tovio
