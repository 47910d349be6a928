#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

#include "ui/theme.h"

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
// A picture of the icon, drawn once per icon, size, colour and pixel ratio and then reused: for
// painted widgets and delegates, which ask for it in their paint code with the colour of that
// moment (the role form reads the theme in use).
const QPixmap& chatIconPixmap(ChatIcon icon, int size, QColor colour, qreal devicePixelRatio = 2);
const QPixmap& chatIconPixmap(ChatIcon icon, int size, ColourRole role, qreal devicePixelRatio = 2);
// The icon in the colour of `role`, drawn when shown: it follows a theme switch. What buttons,
// actions, menus and IconLabel are given.
QIcon makeChatIcon(ChatIcon icon, ColourRole role);
// The icon in a fixed colour: it keeps that colour after a theme switch. Prefer the role form.
QIcon makeChatIcon(ChatIcon icon, const QColor& colour, int size = 24);

}  // namespace tovio
