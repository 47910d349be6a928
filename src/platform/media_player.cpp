/*
 * Binds `makeMediaPlayer` to GstMediaPlayer, the back end this build uses.
 */
#include "platform/media_player.h"

#include "platform/gst_player.h"

namespace tovio {

std::unique_ptr<MediaPlayer> makeMediaPlayer(QObject* parent) {
    return std::make_unique<GstMediaPlayer>(parent);
}

}  // namespace tovio
