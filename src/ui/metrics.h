#pragma once

// Every size of the interface, in logical pixels, with where it is used. Widgets read these when
// they lay out and paint; nothing else writes a size of its own.
namespace tovio::metrics {

// ---- The whole app: bars, fields, buttons, sheets ----
// Corner radii.
inline constexpr int kRadiusField = 12;       // text fields and buttons
inline constexpr int kRadiusPanel = 16;       // cards, panels and sheets
inline constexpr int kRadiusSheet = 22;       // the top corners of a bottom sheet
inline constexpr int kRadiusDialog = 18;      // a centred dialog
inline constexpr int kRadiusIconButton = 10;  // the hover and focus fill of an icon button
inline constexpr int kRadiusMenuItem = 8;     // the highlight of a menu item
inline constexpr int kRadiusBadge = 8;        // the unread count on the chats tab
inline constexpr int kRadiusTab = 16;         // the fill of the checked navigation tab
inline constexpr int kRadiusSmall = 4;        // scroll bar handles and check boxes
inline constexpr int kRadiusOutlined = 14;    // an outlined block of text (the safety number)
inline constexpr int kRadiusKeyPicture = 12;  // the encryption key picture

// The spacing scale: paddings of pages and blocks and gaps between their parts.
inline constexpr int kSpaceXs = 4;
inline constexpr int kSpaceS = 8;
inline constexpr int kSpaceM = 12;
inline constexpr int kSpaceL = 16;
inline constexpr int kSpaceXl = 24;
inline constexpr int kSpaceXxl = 32;

// Widths.
inline constexpr int kWideFrom = 900;       // from here the list and a chat sit side by side
inline constexpr int kListWidth = 400;      // the chat list's width beside an open chat
inline constexpr int kSheetWidth = 560;     // the widest a sheet, a notice or a column grows
inline constexpr int kDialogWidth = 420;    // the widest a dialog or the sign-in form grows
inline constexpr int kNoticeMinWidth = 80;  // the narrowest a notice gets in a tiny window

// Bars, blocks and their icons.
inline constexpr int kBarHeight = 56;          // the title bar of every page
inline constexpr int kBarPadding = 8;          // the title bar's left and right padding
inline constexpr int kBarSpacing = 8;          // between its back arrow, title and actions
inline constexpr int kIconSize = 22;           // icons of tool buttons in bars
inline constexpr int kIconSmall = 16;          // marks beside a line of text (the privacy lock)
inline constexpr int kNavBarPaddingX = 8;      // the navigation bar's left and right padding
inline constexpr int kNavBarPaddingY = 6;      // its top and bottom padding
inline constexpr int kNavIcon = 24;            // the icons of the navigation bar's tabs
inline constexpr int kFab = 56;                // the floating "New chat" button
inline constexpr int kFabIcon = 26;            // its icon
inline constexpr int kLogoMark = 28;           // the logo beside the product name in the title bar
inline constexpr int kLogoSpacing = 10;        // between the two
inline constexpr int kLogoLarge = 88;          // the logo of the wide layout's empty side
inline constexpr int kPlaceholderIcon = 56;    // the icon over an empty or not-yet-built page
inline constexpr int kHeroIcon = 64;           // the large icon over a form (sign-in, terms)
inline constexpr int kCardPaddingX = 16;       // a card's left and right padding (the terms' rules)
inline constexpr int kCardPaddingY = 14;       // its top and bottom padding
inline constexpr int kCardSpacing = 14;        // between a card's icon and its text
inline constexpr int kCardIcon = 26;           // the icon at the start of a card
inline constexpr int kFieldButtonSpacing = 6;  // between a field and its button (show password)
inline constexpr int kRowIcon = 20;            // the icon at the start of a search result row
inline constexpr int kKeyAvatar = 84;          // the ringed avatar over the encryption key
inline constexpr int kKeyPicture = 200;        // the encryption key picture
inline constexpr int kKeyPicturePadding = 10;  // around its cells

// The chat list's rows.
inline constexpr int kChatRowHeight = 72;
inline constexpr int kChatRowPadding = 16;  // left and right
inline constexpr int kChatRowAvatar = 50;
inline constexpr int kChatRowLine = 20;  // the height of each of its two lines
inline constexpr int kChatRowMark = 16;  // the pin and muted marks
inline constexpr int kChatRowLock = 14;  // the secret chat lock before the title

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
inline constexpr int kComposerMargin = 8;       // around its content
inline constexpr int kComposerTopMargin = 6;    // above it
inline constexpr int kComposerRowGap = 4;       // between the banner and the field
inline constexpr int kComposerGap = 6;          // between attach, field and main button
inline constexpr int kComposerSendButton = 44;  // the round send / record button
// The message field's rounded corners: at most half its one-line height, or Qt draws them square.
inline constexpr int kComposerFieldRadius = 12;
inline constexpr int kComposerFieldPadV = 4;      // the field's text inset, top and bottom
inline constexpr int kComposerFieldPadH = 10;     // and left and right
inline constexpr int kComposerBannerWidth = 480;  // reply/edit banner line, elided after it
inline constexpr int kComposerBannerBar = 3;      // the accent bar at the banner's left edge
inline constexpr int kComposerBannerInset = 10;   // the banner's text after that bar
inline constexpr int kComposerBannerPad = 4;      // the banner's other margins
inline constexpr int kComposerCloseIcon = 18;     // the banner's close icon
inline constexpr int kComposerNoticeHeight = 56;  // the notice shown instead of the bar
inline constexpr int kComposerRecordDot = 10;     // the red dot while a voice note is recorded
inline constexpr int kVoiceNoteWidth = 230;       // a voice note's player row in its bubble
inline constexpr int kSeekBarHeight = 20;         // a video page's seek bar (touch height)
inline constexpr int kVideoControlsLift = 120;    // the video controls above the page's bottom
inline constexpr int kVideoControlsSide = 8;      // and from its sides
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
inline constexpr int kJumpButton = 44;            // the jump-to-newest button over the list
inline constexpr int kJumpMargin = 16;            // its distance from the list's corner

}  // namespace tovio::metrics

// ---- People, chat info and settings ----
namespace tovio::metrics {
inline constexpr int kPersonRowHeight = 64;  // a person in the contacts list
inline constexpr int kPersonAvatar = 44;     // their avatar there
inline constexpr int kSwitcherList = 360;    // the list of the quick switcher
inline constexpr int kMemberRowHeight = 60;  // a member in a group's info page
inline constexpr int kMemberAvatar = 40;     // their avatar there
inline constexpr int kListFooter = 88;       // room under a list for its floating button
inline constexpr int kTileHeight = 52;       // a tile of a card: one line
inline constexpr int kTileIcon = 22;         // a tile's leading icon
inline constexpr int kTilePad = 16;          // a tile's side padding
inline constexpr int kSwitchWidth = 40;      // the switch at a tile's end
inline constexpr int kSwitchHeight = 22;     // its height
inline constexpr int kPageCardGap = 12;      // between the cards of a page
inline constexpr int kInfoMaxWidth = 620;    // the content column of chat info and settings
inline constexpr int kInfoAvatar = 110;      // the chat's avatar on its info page
inline constexpr int kProfileAvatar = 72;    // one's own avatar in settings
inline constexpr int kSheetAvatar = 40;      // a person in the blocked sheet
inline constexpr int kGroupRowAvatar = 36;   // a group in the groups-in-common card
inline constexpr int kChipHeight = 30;       // a picked person's chip
inline constexpr int kMarkSize = 20;         // checkbox and chat mark at a row's end
}  // namespace tovio::metrics

// ---- The sibling-app link: zoom, placements, apps and help pages, the share sheet ----
namespace tovio::metrics {
inline constexpr int kZoomBadgeTop = 6;       // the zoom badge below the window's top
inline constexpr int kZoomBadgeRight = 10;    // and from its right edge
inline constexpr int kZoomBadgeIcon = 16;     // its fit-to-screen icon
inline constexpr int kZoomBadgePadX = 12;     // its left and right padding
inline constexpr int kZoomBadgePadY = 6;      // its top and bottom padding
inline constexpr int kPlaceStripMaxPct = 30;  // a strip is at most this share of the height
inline constexpr int kPlacePadLeft = 14;      // a placement's content from its left edge
inline constexpr int kPlacePadRight = 4;      // and from its right edge (the close button)
inline constexpr int kPlacePadStrip = 8;      // above and below it in a strip
inline constexpr int kPlacePadPopupTop = 18;  // above it in the centre card
inline constexpr int kPlacePadPopupBottom = 14;
inline constexpr int kPlaceGap = 6;           // under each piece of a placement
inline constexpr int kPlacePopupMargin = 18;  // the centre card from the window's edges
inline constexpr int kPlacePopupWidth = 520;  // its widest
inline constexpr int kPlacePopupRadius = 16;  // its corners
inline constexpr int kPlaceImageStrip = 110;  // a picture's height in a strip
inline constexpr int kPlaceCardsStrip = 120;  // a row of cards in a strip
inline constexpr int kPlaceCardsPopup = 190;  // and in the centre card
inline constexpr int kPlaceCardWidth = 190;   // one card
inline constexpr int kPlaceCardIconPx = 28;   // a card's icon text without a picture
inline constexpr int kPlaceCountdownPx = 24;  // the countdown's figures
inline constexpr int kVelkTileEmojiPx = 30;   // an app's emoji on its tile
inline constexpr int kVelkBadge = 16;         // the update count on the apps button
inline constexpr int kVelkSpinner = 18;       // a small busy indicator in a button or card
inline constexpr int kVelkPillRadius = 10;    // the app count beside a section's title
inline constexpr int kShareSheetPct = 70;     // the share sheet's share of the height
inline constexpr int kShareRowHeight = 56;    // a chat in the share sheet
inline constexpr int kShareAvatar = 40;       // its avatar
}  // namespace tovio::metrics

// ---- The call screen ----
namespace tovio::metrics {
inline constexpr int kCallAvatar = 128;         // the other person's avatar
inline constexpr int kCallHaloSpacing = 6;      // between that avatar and its halo's edge
inline constexpr int kCallHaloPulse = 10;       // how far the halo grows while it rings
inline constexpr int kCallNamePx = 28;          // the other person's name
inline constexpr int kCallStatusPx = 16;        // the status line and the duration
inline constexpr int kCallNoticePx = 12;        // the encryption line at the top
inline constexpr int kCallLabelPx = 12;         // the label under a round button
inline constexpr int kCallButton = 62;          // a round button in a call
inline constexpr int kCallButtonLarge = 70;     // decline and accept while it rings
inline constexpr int kCallButtonGap = 24;       // between round buttons in a row
inline constexpr int kCallLabelGap = 6;         // between a round button and its label
inline constexpr int kCallSelfWidth = 110;      // the own camera picture
inline constexpr int kCallSelfHeight = 150;     // its height
inline constexpr int kCallSelfTop = 40;         // its distance from the top
inline constexpr int kCallSelfRight = 16;       // and from the right edge
inline constexpr int kCallSelfRadius = 12;      // its corners
inline constexpr int kCallPagePadding = 24;     // around the page's column
inline constexpr int kCallControlsBottom = 40;  // under the controls
}  // namespace tovio::metrics

// ---- Status updates: the list, the viewer and the text composer ----
namespace tovio::metrics {
inline constexpr int kStatusMineRowHeight = 78;  // one's own row at the top of the list
inline constexpr int kStatusMineAvatar = 54;     // its avatar
inline constexpr int kStatusAddBadge = 20;       // the plus badge on it without updates
inline constexpr int kStatusRowHeight = 70;      // a person's row
inline constexpr int kStatusAvatar = 48;         // their avatar inside the ring
inline constexpr int kStatusRing = 3;            // the ring's width
inline constexpr int kStatusRingGap = 3;         // between the ring and the picture
inline constexpr int kStatusHeaderHeight = 36;   // "Recent updates" and "Viewed updates"
inline constexpr int kStatusEmptyHeight = 150;   // the panel shown without others' updates
inline constexpr int kStatusPrivacyHeight = 64;  // the lock line at the end of the list
inline constexpr int kStatusAddButton = 36;      // the "Add" button on one's own row
inline constexpr int kStatusSegmentHeight = 3;   // a progress segment at the viewer's top
inline constexpr int kStatusSegmentGap = 4;      // between two segments
inline constexpr int kStatusViewerAvatar = 34;   // the owner's avatar in the viewer
inline constexpr int kStatusViewerPx = 30;       // a text update's letters
inline constexpr int kStatusCaptionPx = 16;      // a media update's caption
inline constexpr int kStatusPlaceholder = 120;   // the video-camera icon of a media stand-in
inline constexpr int kStatusViewerRow = 52;      // a viewer in the "Viewed by" sheet
inline constexpr int kStatusViewerRowAvatar = 38;
inline constexpr int kStatusComposerPx = 30;    // the composer's letters
inline constexpr int kStatusSendButton = 56;    // the composer's round send button
inline constexpr int kStatusEditorWidth = 560;  // the widest the composer's field grows
}  // namespace tovio::metrics

// ---- Media gallery and the forward sheet ----
namespace tovio::metrics {
inline constexpr int kGalleryWideFrom = 700;  // from here the gallery shows arrows and more buttons
inline constexpr int kGalleryThumb = 56;      // a thumbnail of the footer's strip
inline constexpr int kGalleryThumbGap = 8;    // between two thumbnails
inline constexpr int kGalleryThumbDecode = 112;  // the width thumbnails are decoded at
inline constexpr int kGalleryThumbBorder = 2;    // the accent frame of the current thumbnail
inline constexpr int kGalleryCaptionMax = 96;    // the tallest the caption grows before it scrolls
inline constexpr int kGalleryBrokenIcon = 96;    // the broken-picture icon of a failed page
inline constexpr int kGallerySpinner = 36;       // the spinner of a loading page
inline constexpr int kGalleryArrow = 48;         // the previous and next buttons
inline constexpr int kGallerySwipe = 60;         // a sideways drag this long turns the page
inline constexpr int kGalleryMaxSide = 2048;     // pictures are decoded at most this long a side
inline constexpr int kSecretImageWidth = 160;    // the box of a secret picture not (yet) shown
inline constexpr int kSecretImageHeight = 120;
inline constexpr int kSecretImageMark = 40;     // its lock or broken-picture icon
inline constexpr int kSecretImageSpinner = 20;  // its spinner while it opens
inline constexpr int kForwardRowHeight = 56;    // a chat in the forward sheet
inline constexpr int kForwardAvatar = 40;       // its avatar
inline constexpr int kTrayIcon = 64;            // the tray icon's picture, scaled by the desktop
inline constexpr int kTrayBadge = 40;           // the unread count on it
}  // namespace tovio::metrics

// ---- Emoji picker and the misspelt-word underline ----
namespace tovio::metrics {
inline constexpr int kEmojiCell = 40;          // one emoji of the picker's grid
inline constexpr int kEmojiGlyphPx = 24;       // its emoji
inline constexpr int kEmojiCellRadius = 8;     // the round box under a hovered or current one
inline constexpr int kEmojiTab = 32;           // a category tab and a skin-tone button
inline constexpr int kEmojiTabPx = 16;         // their emoji
inline constexpr int kEmojiPickerWidth = 372;  // the picker: 8 emoji a row and a scroll bar
inline constexpr int kEmojiPickerHeight = 380;
inline constexpr int kEmojiPickerPad = 8;  // inside the picker
// The wavy line under a misspelt word.
inline constexpr double kSpellWaveLength = 4;  // one up-and-down of the wave
inline constexpr double kSpellWaveHeight = 2;  // how far it rises
inline constexpr double kSpellWavePen = 1;     // its stroke
inline constexpr double kSpellWaveGap = 2;     // between the text's baseline and the wave
}  // namespace tovio::metrics
