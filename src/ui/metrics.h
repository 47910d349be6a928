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
inline constexpr int kBubbleRadius = 16;       // corners of a message bubble
inline constexpr int kBubbleTail = 3;          // the bottom corner on the sender's side
inline constexpr int kBubblePadX = 12;         // inside a bubble, left and right
inline constexpr int kBubblePadY = 8;          // inside a bubble, top and bottom
inline constexpr int kBubbleFar = 48;          // outside a bubble, on the side away from the sender
inline constexpr int kBubbleNear = 8;          // outside a bubble, on the sender's side
inline constexpr int kBubbleMetaHeight = 16;   // the row of time, star and ticks
inline constexpr int kBubbleChipHeight = 22;   // the reactions chip under a bubble
inline constexpr int kBubbleQuoteWidth = 260;  // widest quoted message box
inline constexpr int kBubbleDocumentWidth = 250;  // the box of a document
inline constexpr int kListChipHeight = 34;        // rows of day and system lines and the list's top

}  // namespace tovio::metrics
