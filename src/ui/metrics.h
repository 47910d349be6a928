#pragma once

// Every size of the interface, in logical pixels, with where it is used. Widgets read these when
// they lay out and paint; nothing else writes a size of its own.
namespace tovio::metrics {

// ---- The whole app: bars, fields, buttons, sheets ----
inline constexpr int kRadiusField = 12;  // text fields and buttons
inline constexpr int kRadiusPanel = 16;  // cards, panels and sheets
inline constexpr int kIconSize = 22;     // icons of tool buttons in bars
inline constexpr int kIconSmall = 16;    // marks beside a line of text (the privacy lock)
inline constexpr int kBarHeight = 56;    // the title bar of every page
inline constexpr int kBarPadding = 8;    // the title bar's left and right padding
inline constexpr int kBarSpacing = 8;    // between the title bar's back arrow, title and actions
inline constexpr int kNavIcon = 24;      // the icons of the navigation bar's tabs
inline constexpr int kFab = 56;          // the floating "New chat" button
inline constexpr int kFabIcon = 26;      // its icon
inline constexpr int kCardIcon = 26;     // the icon at the start of a card (the terms' rules)
inline constexpr int kPlaceholderIcon = 56;  // the icon over an empty or not-yet-built page
inline constexpr int kHeroIcon = 64;         // the large icon over a form (sign-in, terms)
inline constexpr int kLogoMark = 28;         // the logo beside the product name in the title bar
inline constexpr int kLogoLarge = 88;        // the logo of the wide layout's empty side
inline constexpr int kKeyAvatar = 84;        // the ringed avatar over the encryption key

// ---- The conversation screen: header, composer, menus ----
inline constexpr int kChatTitlePx = 17;  // the chat's name in the header
inline constexpr int kChatStatePx = 12;  // the state line and the timer under it

// ---- The message list and its bubbles ----
inline constexpr int kBubbleRadius = 14;  // corners of a message bubble

}  // namespace tovio::metrics
