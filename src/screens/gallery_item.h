#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

#include "api/models.h"

namespace tovio {

// Yields the opened bytes of a secret file.
using BytesLoader = std::function<QCoro::Task<QByteArray>()>;

// One picture or video the gallery shows.
struct GalleryItem {
    Message message;
    QString sender;    // display name ("You" for one's own)
    BytesLoader load;  // secret media only: the opened bytes

    bool video() const { return message.kind == MessageKind::video; }
    bool secret() const { return bool(load); }
    // Lower-case extension, or the usual one for the kind.
    QString ext() const;
    // The media name, else "Tovio YYYY-MM-DD HHmm.jpg" (".mp4" for a video) from the time it was
    // sent (now when it has none), on the app's clock.
    QString fileName() const;
};

// Runs a message action for the gallery; the message as the chat holds it afterwards, none when
// it is gone.
using GalleryRun = std::function<QCoro::Task<std::optional<Message>>(Message, QString)>;

}  // namespace tovio
