#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <memory>

#include "api/models.h"
#include "ui/sheet.h"

class QWidget;

namespace tovio {

class ChatContext;

// The menu of an open conversation: chat info, the secret chat's key and timer, mute, clear,
// block, report, and ending a secret chat.
class ChatMenu : public QObject {
    Q_OBJECT

  public:
    ChatMenu(std::shared_ptr<ChatContext> context, QObject* parent = nullptr);

    // The entries offered for `chat`, in order.
    QList<Choice> items(const Chat& chat) const;
    // Pops the menu up under `anchor` and runs the chosen entry.
    QCoro::Task<> open(QWidget* anchor);
    // Runs one entry ("info", "mute", "timer", ...).
    QCoro::Task<> run(QString value);
    // Ends the secret chat, after asking when `ask`.
    QCoro::Task<> endSecret(bool ask);

  signals:
    // The chat info page closed: members may have changed.
    void infoClosed();
    // The secret chat was ended from this screen.
    void ended();

  private:
    QCoro::Task<> step(Chat chat, QString value);
    QCoro::Task<> pickTimer();

    std::shared_ptr<ChatContext> context_;
};

}  // namespace tovio
