#pragma once

#include <QHash>
#include <QString>
#include <optional>

#include "api/models.h"

namespace tovio {

// What was being written in a chat and not sent: the text and the message it answers.
struct Draft {
    QString text;
    std::optional<Message> replyTo;

    bool empty() const { return text.isEmpty() && !replyTo; }
};

// The unsent drafts of each chat, kept in memory while the app runs.
class Drafts {
  public:
    // The chat's draft; an empty one when nothing is kept.
    Draft draft(qint64 chatId) const { return drafts_.value(chatId); }
    // Keeps `draft` for the chat; an empty draft forgets it.
    void keep(qint64 chatId, Draft draft);

  private:
    QHash<qint64, Draft> drafts_;
};

}  // namespace tovio
