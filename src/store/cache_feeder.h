#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>
#include <memory>

#include "api/models.h"

namespace tovio {

class ChatStore;
class LocalCache;

// Keeps a store's picture in the local cache: seeds the store with what the cache kept, then
// after each change writes the chat list and the newest page of each opened chat that is not
// secret, a moment later and only what changed. The writing itself is the cache's worker's:
// here the lists are only handed over (they stay shared with the store until it changes them).
class CacheFeeder : public QObject {
    Q_OBJECT

  public:
    static constexpr int kDelayMs = 500;

    CacheFeeder(ChatStore& store, std::shared_ptr<LocalCache> cache, QObject* parent = nullptr);
    // Writes what is still waiting.
    ~CacheFeeder() override;

    // Hands over what changed since the last write.
    void write();

  private:
    ChatStore& store_;
    std::shared_ptr<LocalCache> cache_;
    QTimer delay_;
    QList<Chat> chats_;                    // the list as last written
    QHash<qint64, QList<Message>> pages_;  // each chat's messages as last written
};

}  // namespace tovio
