#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace tovio {

// The line icons of the conversation screen, drawn from paths in any colour and size.
enum class ChatIcon {
    play,
    download,
    document,
    forward,
    star,
    clock,
    blocked,
    lock,
    unlock,
    videoCall,
    voiceCall,
    attach,
    send,
    mic,
    more,
    close,
    reply,
    picture,
    timer,
    brokenImage,
    bin,
};

void paintChatIcon(QPainter& painter, ChatIcon icon, const QRectF& rect, const QColor& colour);
// A picture of the icon, drawn once per icon, size, colour and pixel ratio and then reused.
const QPixmap& chatIconPixmap(ChatIcon icon, int size, QColor colour, qreal devicePixelRatio = 2);
QIcon makeChatIcon(ChatIcon icon, const QColor& colour, int size = 24);

}  // namespace tovio
