#pragma once

// Every size of the interface, in logical pixels, with where it is used. Widgets read these when
// they lay out and paint; nothing else writes a size of its own.
namespace tovio::metrics {

// ---- The whole app: bars, fields, buttons, sheets ----
inline constexpr int kRadiusField = 12;  // text fields and buttons
inline constexpr int kRadiusPanel = 16;  // cards, panels and sheets
inline constexpr int kIconSize = 22;     // icons of tool buttons in bars

// ---- The conversation screen: header, composer, menus ----
// The header.
inline constexpr int kChatTitlePx = 17;         // the chat's name
inline constexpr int kChatStatePx = 12;         // the state line and the timer
inline constexpr int kChatHeaderHeight = 60;    // the whole header above the message list
inline constexpr int kChatHeaderInset = 16;     // its left margin beside the chats list
inline constexpr int kChatHeaderBackInset = 4;  // its left margin before the back arrow
inline constexpr int kChatHeaderGap = 8;        // between its parts; its right margin
inline constexpr int kChatAvatar = 38;          // the chat's picture
inline constexpr int kChatTitleGap = 10;        // between that picture and the name
inline constexpr int kChatTitleLineGap = 4;     // between lock, name and timer
inline constexpr int kChatLockIcon = 14;        // the secret-chat lock before the name
inline constexpr int kChatTitleMin = 80;        // the name is never cut shorter than this
inline constexpr int kChatTitleReserve = 320;   // header width kept free of the name
// The composer (input bar).
inline constexpr int kComposerMargin = 8;         // around its content
inline constexpr int kComposerTopMargin = 6;      // above it
inline constexpr int kComposerRowGap = 4;         // between the banner and the field
inline constexpr int kComposerGap = 6;            // between attach, field and main button
inline constexpr int kComposerSendButton = 44;    // the round send / record button
inline constexpr int kComposerFieldRadius = 18;   // the message field's rounded ends
inline constexpr int kComposerFieldPadV = 4;      // the field's text inset, top and bottom
inline constexpr int kComposerFieldPadH = 10;     // and left and right
inline constexpr int kComposerBannerWidth = 480;  // reply/edit banner line, elided after it
inline constexpr int kComposerBannerBar = 3;      // the accent bar at the banner's left edge
inline constexpr int kComposerBannerInset = 10;   // the banner's text after that bar
inline constexpr int kComposerBannerPad = 4;      // the banner's other margins
inline constexpr int kComposerCloseIcon = 18;     // the banner's close icon
inline constexpr int kComposerNoticeHeight = 56;  // the notice shown instead of the bar
// The secret-chat gate in place of the composer.
inline constexpr int kGateMarginH = 16;     // its side margins
inline constexpr int kGateMarginV = 12;     // its top and bottom margins
inline constexpr int kGateGap = 8;          // between its lock, text and buttons
inline constexpr int kGateLockIcon = 26;    // the lock above the invitation
inline constexpr int kGateButtonIcon = 18;  // the icon of the accept button
// The message actions sheet and the message-info dialog.
inline constexpr int kReactionButton = 44;  // a quick reaction
inline constexpr int kReactionPx = 20;      // its emoji
inline constexpr int kReactionRowGap = 8;   // below the row of quick reactions
inline constexpr int kReceiptWidth = 320;   // a line of the message-info dialog
inline constexpr int kReceiptHeight = 44;
inline constexpr int kReceiptAvatar = 36;  // its picture
inline constexpr int kReceiptTicks = 16;   // its ticks
inline constexpr int kReceiptState = 76;   // its state ("Read", "Delivered", "Sent")
inline constexpr int kReceiptGap = 6;      // between its state and ticks, after the ticks

// ---- The message list and its bubbles ----
inline constexpr int kBubbleRadius = 14;  // corners of a message bubble

}  // namespace tovio::metrics
