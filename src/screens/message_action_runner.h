#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

#include "api/models.h"
#include "screens/message_actions.h"

namespace tovio {

class ChatContext;
class Composer;

// Carries out what is done to one message of an open conversation: the actions sheet and its
// choices (reply, copy, react, star, edit, info, send outside, report, delete, ...), and the
// taps on a bubble's parts (reactions, pictures, documents).
class MessageActionRunner : public QObject {
    Q_OBJECT

  public:
    MessageActionRunner(std::shared_ptr<ChatContext> context, Composer* composer,
                        QObject* parent = nullptr);

    // What the host offers of the actions that live outside the conversation.
    ActionOffers offers() const;
    // Shows the actions sheet for a message and runs the choice.
    QCoro::Task<> offer(qint64 messageId);
    // Runs one action; yields the message as the store holds it afterwards.
    QCoro::Task<std::optional<Message>> run(Message message, ChosenAction chosen);
    // The same for the action's text ("reply", "react:👍", ...); an unknown text does nothing.
    QCoro::Task<std::optional<Message>> run(Message message, QString action);

    void showReactions(const Message& message);
    void openGallery(const Message& message);
    QCoro::Task<> openDocument(Message message);

  signals:
    // "Go to message": the list scrolls to it and highlights it.
    void jumpRequested(qint64 messageId);

  private:
    QCoro::Task<> step(Message message, ChosenAction chosen);
    QCoro::Task<> react(Message message, QString emoji);
    QCoro::Task<> star(Message message);
    QCoro::Task<> remove(Message message);
    QCoro::Task<> report(Message message);
    QCoro::Task<> external(Message message);
    QCoro::Task<> info(Message message);
    QCoro::Task<> shareOut(Message message);
    QCoro::Task<> saveDocument(Message message);
    QCoro::Task<QByteArray> fileBytes(Message message);

    std::shared_ptr<ChatContext> context_;
    Composer* composer_;
};

}  // namespace tovio
