/*
 * Answers questions about one open chat through the store taken from the services scope at
 * construction; once that store is gone, each lookup returns null, false or the plain user name.
 */
#include "screens/chat_context.h"

#include "i18n/i18n.h"
#include "ui/nav.h"
#include "ui/navigator.h"
#include "ui/services.h"

namespace tovio {

ChatContext::ChatContext(QWidget* screen, qint64 chatId, std::shared_ptr<ChatScreenHost> host)
    : chatId_(chatId),
      screen_(screen),
      host_(host ? std::move(host) : std::make_shared<ChatScreenHost>()) {
    if (auto* scope = services().scope) {
        store_ = scope->store();
    }
}

ChatService* ChatContext::service() const {
    return services().service;
}

const Chat* ChatContext::chat() const {
    return store() ? store()->chat(chatId_) : nullptr;
}

bool ChatContext::secret() const {
    const Chat* c = chat();
    return c && c->isSecret();
}

const Message* ChatContext::find(qint64 id) const {
    const QList<Message>* list = store() ? store()->messages(chatId_) : nullptr;
    if (!list) {
        return nullptr;
    }
    // The search runs from the end of the list, so with a duplicate id the last one is found.
    for (qsizetype i = list->size() - 1; i >= 0; --i) {
        if ((*list)[i].id == id) {
            return &(*list)[i];
        }
    }
    return nullptr;
}

bool ChatContext::mine(const Message& message) const {
    return store() && message.sender == store()->me();
}

bool ChatContext::shown() const {
    const QWidget* s = screen();
    // Counts as shown when its navigator shows it, or when it has a parent but no navigator at
    // all.
    return s && (Navigator::shows(s) || (s->parentWidget() && !Navigator::of(s)));
}

QString ChatContext::name(const QString& username) const {
    if (store() && username == store()->me()) {
        return t(QStringLiteral("You"));
    }
    // A user name without a loaded display name falls back to the user name itself.
    return names_.value(username, username);
}

}  // namespace tovio
