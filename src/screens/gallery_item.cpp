/*
 * Gives a gallery item a file extension from its media name or its kind, and a file name that is
 * the media name or, when that is empty, one built from the message's send time.
 */
#include "screens/gallery_item.h"

#include "utils/chat_format.h"
#include "utils/ist.h"

namespace tovio {

using namespace Qt::StringLiterals;

QString GalleryItem::ext() const {
    return extOf(message.mediaName, kindText(message.kind));
}

QString GalleryItem::fileName() const {
    if (!message.mediaName.isEmpty()) {
        return message.mediaName;
    }
    // A message without a creation time is named after the current time, passed through ist before
    // its date and clock are read.
    const QDateTime at = ist(message.createdAt.value_or(currentTime()));
    const QDate day = at.date();
    const QTime clock = at.time();
    return u"Tovio %1-%2-%3 %4%5.%6"_s.arg(day.year())
        .arg(two(day.month()), two(day.day()), two(clock.hour()), two(clock.minute()),
             video() ? u"mp4"_s : u"jpg"_s);
}

}  // namespace tovio
