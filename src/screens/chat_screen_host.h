#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "api/models.h"

class QWidget;

namespace tovio {

class Drafts;

// What the conversation screen asks of the app around it: pages and services built elsewhere.
// A control whose feature the host does not offer is not shown at all (no call buttons, no
// "Share" or "Forward" tile, no picture opening, no chat info). The base offers nothing.
class ChatScreenHost {
  public:
    enum class Feature { chatInfo, forward, gallery, share, calls };

    virtual ~ChatScreenHost() = default;

    virtual bool offers(Feature) const { return false; }

    // The chat's info page (group info or the contact), pushed for a result; nullptr for none.
    virtual QWidget* chatInfoPage(qint64 /*chatId*/) { return nullptr; }
    virtual void forward(QWidget* /*context*/, const Message&) {}
    // The pictures and videos of a chat, opened at `start`.
    virtual void gallery(QWidget* /*context*/, const QList<Message>& /*items*/, int /*start*/,
                         bool /*secret*/) {}
    // Hands a text and a file's bytes to other apps.
    virtual void share(QWidget* /*context*/, const QString& /*text*/, const QByteArray& /*file*/) {}
    // Shows a call that was just placed.
    virtual void call(QWidget* /*context*/, const CallInfo&) {}
    // Where unsent texts wait while another chat is open; nullptr keeps none.
    virtual Drafts* drafts() { return nullptr; }
};

}  // namespace tovio
