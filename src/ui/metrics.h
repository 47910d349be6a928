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

// ---- People, chat info and settings ----
namespace tovio::metrics {
inline constexpr int kPersonRowHeight = 64;  // a person in the contacts list
inline constexpr int kPersonAvatar = 44;     // their avatar there
inline constexpr int kMemberRowHeight = 60;  // a member in a group's info page
inline constexpr int kMemberAvatar = 40;     // their avatar there
inline constexpr int kListFooter = 88;       // room under a list for its floating button
inline constexpr int kTileHeight = 52;       // a tile of a card: one line
inline constexpr int kTileIcon = 22;         // a tile's leading icon
inline constexpr int kTilePad = 16;          // a tile's side padding
inline constexpr int kSwitchWidth = 40;      // the switch at a tile's end
inline constexpr int kSwitchHeight = 22;     // its height
inline constexpr int kCardSpacing = 12;      // between the cards of a page
inline constexpr int kInfoMaxWidth = 620;    // the content column of chat info and settings
inline constexpr int kInfoAvatar = 110;      // the chat's avatar on its info page
inline constexpr int kProfileAvatar = 72;    // one's own avatar in settings
inline constexpr int kSheetAvatar = 40;      // a person in the blocked sheet
inline constexpr int kGroupRowAvatar = 36;   // a group in the groups-in-common card
inline constexpr int kChipHeight = 30;       // a picked person's chip
inline constexpr int kMarkSize = 20;         // checkbox and chat mark at a row's end
}  // namespace tovio::metrics
