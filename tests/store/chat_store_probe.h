#pragma once

#include <QJsonObject>
#include <QList>
#include <memory>
#include <optional>
#include <utility>

#include "api/models.h"
#include "crypto/secret_keys.h"
#include "store/chat_store.h"

namespace tovio {

// Reaches into a ChatStore so tests and benchmarks can set up a picture without a server and
// drive the steps of a sync pass directly.
class ChatStoreProbe {
  public:
    static void setChats(ChatStore& store, QList<Chat> chats) {
        store.chats_ = std::move(chats);
        store._sort();
    }
    // Loads a chat's list as a page from the server would (in the given order).
    static void setMessages(ChatStore& store, qint64 chatId, QList<Message> items,
                            std::optional<bool> hasMore = std::nullopt) {
        ChatStore::MessageList list;
        list.items = std::move(items);
        list.sorted = std::is_sorted(
            list.items.cbegin(), list.items.cend(), [](const Message& a, const Message& b) {
                const auto key = [](qint64 id) { return id < 0 ? qint64(1) << 40 : id; };
                return key(a.id) < key(b.id);
            });
        store.messages_.insert(chatId, std::move(list));
        if (hasMore) {
            store.hasMore_.insert(chatId, *hasMore);
        }
    }
    static void setKeys(ChatStore& store, std::shared_ptr<SecretKeys> keys) {
        store.keys_ = std::move(keys);
    }
    static void setOpen(ChatStore& store, std::optional<qint64> chatId) {
        store.openChatId_ = chatId;
    }
    static void apply(ChatStore& store, SyncResult result) { store._apply(std::move(result)); }
    // A sync pass from its answer on, as the store runs it once the answer is read.
    static void syncPass(ChatStore& store, const QJsonObject& answer) {
        const std::optional<QString> errorBefore = store.beginPass();
        store.takeSyncAnswer(answer);
        store.endPass(errorBefore);
    }
    static void upsert(ChatStore& store, Message message) {
        store._upsertMessage(std::move(message));
    }
    static void putChat(ChatStore& store, Chat chat) { store._putChat(std::move(chat)); }
    // What opening a page does to its messages.
    static void revealPage(const ChatStore& store, QList<Message>& page) { store.revealAll(page); }
    static void cacheSecretFile(ChatStore& store, QString url, QByteArray bytes) {
        store.secretFiles_.append({std::move(url), std::move(bytes)});
    }
    static QList<QString> secretFileUrls(const ChatStore& store) {
        QList<QString> urls;
        for (const auto& entry : store.secretFiles_) {
            urls.append(entry.first);
        }
        return urls;
    }
};

}  // namespace tovio
