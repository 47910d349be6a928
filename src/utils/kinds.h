#pragma once

// The kinds the server's records carry, as the app compares them. The records (api/models.h)
// read them from their text once and write the same text back; they live here so that the
// display formats can speak of them too.
namespace tovio {

// A conversation: one-to-one ("direct", and any kind the app does not know), a group, or a
// secret chat.
enum class ChatKind { direct, group, secret };

// A message ("text" when the server sends none); `other` is a kind the app does not know, shown
// like a document.
enum class MessageKind { text, image, video, audio, document, system, other };

// A call as the server reports it; `other` is a state the app does not know.
enum class CallState { ringing, accepted, ended, declined, missed, other };

}  // namespace tovio
