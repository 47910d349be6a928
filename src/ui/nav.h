#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>

namespace tovio {

class ChatStore;

// Opens a chat the home-shell way (beside the list on a wide window, as a page otherwise).
using OpenChatFn = std::function<void(QWidget* context, qint64 chatId)>;

// How every page reaches the signed-in user's store and the home shell's open-chat action.
// One per process, made by the root; the home shell attaches its store while it lives.
class ChatScope : public QObject {
    Q_OBJECT

  public:
    ChatStore* store() const;
    const OpenChatFn& open() const { return open_; }

    void attach(ChatStore* store, OpenChatFn open);
    // Clears the scope if `store` is the attached one; listeners hear of it from the event loop
    // (the shell detaches while it is being torn down).
    void detachQuietly(ChatStore* store);

  signals:
    void changed();

  private:
    QPointer<ChatStore> store_;
    OpenChatFn open_;
};

// The open-chat action as seen from a page: present while a home shell is attached.
struct ChatNav {
    // The action for `context`, or an empty function when no shell serves it.
    static OpenChatFn of(const QWidget* context);
};

// Opens the chat through `ChatNav`; does nothing when there is none.
void openChat(QWidget* context, qint64 chatId);

// A short notice at the bottom of the window of `context`, shown unchanged (callers translate);
// nothing when the context has left the window.
void snack(QWidget* context, const QString& text);

// Reports a failed server call: a 401 ends the session silently; another server error shows its
// (translated) message; anything else shows the network message.
QCoro::Task<> showApiError(QPointer<QWidget> context, std::exception_ptr error);

// Awaits `work` and reports its failure through `showApiError`; yields whether it succeeded.
// Write the steps that may fail as a coroutine of their own and pass its task here.
QCoro::Task<bool> succeedsOrShowsError(QPointer<QWidget> context, QCoro::Task<> work);

}  // namespace tovio
