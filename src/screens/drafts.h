#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "api/models.h"

namespace tovio {

class LocalCache;

// What was being written in a chat and not sent: the text and the message it answers.
struct Draft {
    QString text;
    std::optional<Message> replyTo;

    bool empty() const { return text.isEmpty() && !replyTo; }
};

// The unsent drafts of each chat, kept in memory while the app runs and, once given a cache, in
// the profile for the chats that may be kept there (never a secret chat's).
class Drafts {
  public:
    // Whether a chat's draft may be kept on disk.
    using Keepable = std::function<bool(qint64 chatId)>;

    // The chat's draft; an empty one when nothing is kept.
    Draft draft(qint64 chatId) const { return drafts_.value(chatId); }
    // Keeps `draft` for the chat; an empty draft forgets it.
    void keep(qint64 chatId, Draft draft);
    // Takes the drafts kept by `cache` (those of this run stay as they are) and keeps later
    // ones there too, where `keepable` allows.
    void persistTo(std::shared_ptr<LocalCache> cache, Keepable keepable);
    // Judges later drafts by `keepable` instead, for when the first one's source goes away.
    void judgeBy(Keepable keepable) { keepable_ = std::move(keepable); }
    // Hears every change of a draft; one listener (the chats list).
    void onChanged(std::function<void()> listener) { listener_ = std::move(listener); }

  private:
    QHash<qint64, Draft> drafts_;
    std::shared_ptr<LocalCache> cache_;
    Keepable keepable_;
    std::function<void()> listener_;
};

}  // namespace tovio
