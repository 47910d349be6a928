#pragma once

// Every size of the interface, in logical pixels, with where it is used. Widgets read these when
// they lay out and paint; nothing else writes a size of its own.
namespace tovio::metrics {

// ---- The whole app: bars, fields, buttons, sheets ----
inline constexpr int kRadiusField = 12;  // text fields and buttons
inline constexpr int kRadiusPanel = 16;  // cards, panels and sheets
inline constexpr int kIconSize = 22;     // icons of tool buttons in bars

// ---- The conversation screen: header, composer, menus ----
inline constexpr int kChatTitlePx = 17;  // the chat's name in the header
inline constexpr int kChatStatePx = 12;  // the state line and the timer under it

// ---- The message list and its bubbles ----
inline constexpr int kBubbleRadius = 14;  // corners of a message bubble

}  // namespace tovio::metrics
