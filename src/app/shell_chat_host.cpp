/*
 * Implements the chat screen host for the home shell by handing each request to the screen or
 * sheet that serves it. A context widget is traced to its enclosing ChatScreen when a request
 * needs the chat's names, its secrecy or its message actions. Secret gallery items load through
 * the store only when shown, and gallery actions go to the conversation's action runner. Both are
 * held through guarded pointers: a gone store makes the load throw, and a gone runner gives no
 * result.
 */
#include "app/shell_chat_host.h"

#include <QMimeDatabase>
#include <QPointer>
#include <stdexcept>

#include "app/open_call.h"
#include "screens/chat_context.h"
#include "screens/chat_info_screen.h"
#include "screens/chat_screen.h"
#include "screens/forward_sheet.h"
#include "screens/gallery_share.h"
#include "screens/media_gallery.h"
#include "screens/message_action_runner.h"
#include "screens/message_actions.h"
#include "store/chat_store.h"
#include "ui/nav.h"
#include "ui/navigator.h"
#include "ui/services.h"

namespace tovio {

using namespace Qt::StringLiterals;

namespace {

// The conversation a control of it belongs to.
ChatScreen* screenOf(QWidget* context) {
    // Walks from the control up through its parents and returns null when the control is not
    // inside a conversation.
    for (QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* screen = qobject_cast<ChatScreen*>(w)) {
            return screen;
        }
    }
    return nullptr;
}

QCoro::Task<QByteArray> openedFile(QPointer<ChatStore> store, Message message) {
    if (!store) {
        // A store gone since the gallery opened makes the load fail with an exception.
        throw std::runtime_error("signed out");
    }
    co_return co_await store->secretFile(std::move(message));
}

QCoro::Task<std::optional<Message>> runAction(QPointer<MessageActionRunner> runner, Message message,
                                              QString action) {
    if (!runner) {
        // With the conversation closed, the action gives no message.
        co_return std::nullopt;
    }
    co_return co_await runner->run(std::move(message), std::move(action));
}

}  // namespace

bool ShellChatHost::offers(Feature feature) const {
    switch (feature) {
        case Feature::chatInfo:
        case Feature::calls:
        case Feature::forward:
        case Feature::gallery:
        case Feature::share:
            // The five listed features are offered; any other value falls through to false.
            return true;
    }
    return false;
}

QWidget* ShellChatHost::chatInfoPage(qint64 chatId) {
    return new ChatInfoScreen(chatId);
}

void ShellChatHost::call(QWidget* context, const CallInfo& call) {
    openCall(context, call);
}

void ShellChatHost::forward(QWidget* context, const Message& message) {
    showForwardSheet(context, message);
}

void ShellChatHost::gallery(QWidget* context, const QList<Message>& items, int start, bool secret) {
    Navigator* navigator = Navigator::of(context);
    ChatScreen* screen = screenOf(context);
    // A missing screen does not stop the gallery; items then show the sender field and no actions
    // are offered.
    if (!navigator) {
        return;
    }
    QPointer<ChatStore> store = services().scope ? services().scope->store() : nullptr;
    QList<GalleryItem> list;
    for (const Message& m : items) {
        GalleryItem item{m, screen ? screen->context().name(m.sender) : m.sender, {}};
        if (secret) {
            // Only secret items get a loader; the others leave it empty.
            item.load = [store, m] { return openedFile(store, m); };
        }
        list.append(std::move(item));
    }
    GalleryRun run;
    if (screen) {
        run = [runner = QPointer<MessageActionRunner>(screen->actions())](Message m, QString a) {
            return runAction(runner, std::move(m), std::move(a));
        };
    }
    navigator->push(new MediaGallery(std::move(list), start, secret, kQuickReactions, run));
}

void ShellChatHost::share(QWidget* context, const QString& text, const QByteArray& file) {
    ChatScreen* screen = screenOf(context);
    // A share counts as secret only from inside a secret conversation.
    const bool secret = screen && screen->context().secret();
    QString name;
    if (!file.isEmpty()) {
        const QString suffix = QMimeDatabase().mimeTypeForData(file).preferredSuffix();
        // The name comes from the detected type's suffix, for example a PNG gives "Tovio.png", and
        // no suffix gives "Tovio"; a text-only share gets no name.
        name = suffix.isEmpty() ? u"Tovio"_s : u"Tovio."_s + suffix;
    }
    shareOut(context, text, file, name, secret);
}

}  // namespace tovio
