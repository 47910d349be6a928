#pragma once

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "api/models.h"
#include "screens/chat_screen_host.h"
#include "store/chat_store.h"

namespace tovio {

class ChatService;

// What the parts of one open conversation share: the chat, the store it lives in, the screen
// they show on, the members' names and the host's offers. Made by the screen and held by each
// part, so it outlives any of them.
class ChatContext {
  public:
    ChatContext(QWidget* screen, qint64 chatId, std::shared_ptr<ChatScreenHost> host);

    qint64 chatId() const { return chatId_; }
    // The screen: the window sheets and dialogs go on, the context of notices.
    QWidget* screen() const { return screen_.data(); }
    ChatStore* store() const { return store_.data(); }
    ChatService* service() const;
    // The chat as the store holds it now; nullptr when it is not (or no longer) there.
    const Chat* chat() const;
    bool secret() const;
    const Message* find(qint64 id) const;
    bool mine(const Message& message) const;
    // Whether the screen is still the one shown (a step after a wait checks this).
    bool shown() const;

    ChatScreenHost& host() const { return *host_; }
    bool offers(ChatScreenHost::Feature feature) const { return host_->offers(feature); }

    // Members' display names by user name, once loaded; "You" for the signed-in user.
    QString name(const QString& username) const;
    const QMap<QString, QString>& names() const { return names_; }
    void setNames(QMap<QString, QString> names) { names_ = std::move(names); }

  private:
    qint64 chatId_;
    QPointer<QWidget> screen_;
    QPointer<ChatStore> store_;
    std::shared_ptr<ChatScreenHost> host_;
    QMap<QString, QString> names_;
};

}  // namespace tovio
