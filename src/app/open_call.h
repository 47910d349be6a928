#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "api/models.h"

namespace tovio {

class MediaEngine;

// Opens the call screen for `call` (placed from a chat, or ringing on this device) as a page
// over the window of `context`. The page owns a new CallSession on the signed-in user's store
// and the app's ChatService; nothing happens when no user is signed in.
void openCall(QWidget* context, const CallInfo& call);

// Replaces what openCall does (tests watch which calls would ring); an empty function brings
// the call screen back.
void setOpenCall(std::function<void(QWidget*, const CallInfo&)> action);

// The media engine of the calls openCall opens; none gives the app's own (GStreamer).
void setCallMediaEngine(std::shared_ptr<MediaEngine> engine);

}  // namespace tovio
