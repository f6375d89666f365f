#pragma once
// The user's theme name gives a primary colour and a diagonal gradient pair; the palette names
// every other colour the pages and widgets paint with.

#include <QColor>
#include <QLinearGradient>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

struct ThemeColors {
    QColor primary;
    QColor gradientStart;
    QColor gradientEnd;
};

// An absent name counts as "light"; an unknown name, "auto" and the empty text give the auto row.
ThemeColors themeColors(const std::optional<QString>& theme);

QColor getThemePrimaryColor(const std::optional<QString>& theme);
// Start and end of the theme's gradient; the start is always the primary colour.
QList<QColor> getThemeGradientColors(const std::optional<QString>& theme);

// A gradient from the top-left to the bottom-right corner of the rectangle.
QLinearGradient diagonalGradient(const QRectF& rect, const QColor& start, const QColor& end);
QLinearGradient themeGradient(const std::optional<QString>& theme, const QRectF& rect);

// The assistant chat's colour of a theme name, compared exactly; any other name, and none, gives
// the default blue.
QColor themeChatBackgroundColor(const std::optional<QString>& theme);

namespace brand {
inline const QColor kSeed = QColor(0x66, 0x7E, 0xEA);     // 0xFF667EEA
inline const QColor kSeedEnd = QColor(0x76, 0x4B, 0xA2);  // 0xFF764BA2
}  // namespace brand

// The fixed colours of the interface, named by what they paint.
namespace ui_colors {
// Text and surfaces of the light pages
inline const QColor kInk = QColor(0x1F, 0x24, 0x30);              // headings and body text
inline const QColor kInkSecondary = QColor(0x66, 0x6A, 0x73);     // subtitles, notes, read-only text
inline const QColor kInkLabel = QColor(0x4A, 0x4F, 0x5C);         // field labels and top-bar icons
inline const QColor kInkMuted = QColor(0x8E, 0x92, 0x9B);         // row labels and hints
inline const QColor kFieldIcon = QColor(0x8A, 0x94, 0xA6);        // icons inside text fields
inline const QColor kDrawerEntryIcon = QColor(0x5B, 0x61, 0x70);  // icons of the drawer's entries
inline const QColor kChevron = QColor(0xB0, 0xB4, 0xBD);          // a settings entry's trailing mark
inline const QColor kPlaceholderIcon = QColor(0xC4, 0xC8, 0xCF);  // the icon of a page still to come
inline const QColor kPageBackground = QColor(0xF7, 0xF8, 0xFC);   // behind the cards of the account and settings pages
inline const QColor kComingSoonBackground = QColor(0xFA, 0xFA, 0xFC);
inline const QColor kFieldBackground = QColor(0xF8, 0xFA, 0xFF);
inline const QColor kFieldBorder = QColor(0xB8, 0xC3, 0xD9);
inline const QColor kOutline = QColor(0xD0, 0xD3, 0xDA);         // tiles and swatches
inline const QColor kTileBackground = QColor(0xF1, 0xF2, 0xF6);  // preset tiles and read-only fields
inline const QColor kDivider = QColor(0xEC, 0xEE, 0xF3);
inline const QColor kDrawerDivider = QColor(0xE6, 0xE8, 0xEE);
inline const QColor kDrawerEntryHover = QColor(0xF1, 0xF3, 0xF9);
inline const QColor kDrawerEntryPressed = QColor(0xE6, 0xE9, 0xF2);
inline const QColor kEntryHover = QColor(0xF0, 0xF2, 0xFA);  // settings entries
inline const QColor kEntryFocus = QColor(0xE8, 0xEB, 0xF8);
inline const QColor kAccent = QColor(0x66, 0x7E, 0xEA);     // buttons, focus rings, links: the brand's seed
inline const QColor kAccentEnd = QColor(0x76, 0x4B, 0xA2);  // the far end of the brand gradient
inline const QColor kAccentFill = QColor(0x54, 0x68, 0xDB);  // behind white text: the seed, deep enough to read
inline const QColor kAccentDisabled = QColor(0xA9, 0xB5, 0xEE);
inline const QColor kLoginButtonDisabled = QColor(0x8F, 0xA0, 0xEE);
inline const QColor kAccentGlow = QColor(0x66, 0x7E, 0xEA, 77);  // the login logo's glow
inline const QColor kAccentWash = QColor(0x66, 0x7E, 0xEA, 20);  // behind the assistant avatar preview
inline const QColor kHalo = QColor(0xFF, 0xFF, 0xFF, 77);        // the ring behind an avatar on a gradient
inline const QColor kDanger = QColor(0xE5, 0x39, 0x35);          // destructive actions
inline const QColor kErrorText = QColor(0xD3, 0x2F, 0x2F);       // a field's error
inline const QColor kWarning = QColor(0xFF, 0x98, 0x00);  // the guide entry, report and reminder actions, attachments
inline const QColor kResetBackgroundStart = QColor(0xEE, 0xF2, 0xFF);
inline const QColor kResetBackgroundEnd = QColor(0xF6, 0xF0, 0xFF);

// The dark shell palette
inline const QColor kDarkButton = QColor(0x2B, 0x2D, 0x36);
inline const QColor kDarkWindow = QColor(0x1C, 0x1D, 0x24);
inline const QColor kDarkText = QColor(0xE6, 0xE7, 0xEE);
inline const QColor kDarkBase = QColor(0x24, 0x26, 0x2E);
inline const QColor kDarkPlaceholder = QColor(0x9A, 0x9D, 0xA8);

// Chats and lists
inline const QColor kNearBlack = QColor(0x21, 0x21, 0x21);   // names and strong text
inline const QColor kIconStrong = QColor(0x42, 0x42, 0x42);  // icons of bars and menus, strong labels
inline const QColor kIcon = QColor(0x61, 0x61, 0x61);
inline const QColor kSubtleText = QColor(0x75, 0x75, 0x75);  // secondary text, spinners
inline const QColor kHint = QColor(0x9E, 0x9E, 0x9E);        // hints, empty states, unread marks
inline const QColor kEmptyStateIcon = QColor(0xBD, 0xBD, 0xBD);
inline const QColor kHairline = QColor(0xE0, 0xE0, 0xE0);     // borders and placeholders
inline const QColor kSurfaceGrey = QColor(0xEE, 0xEE, 0xEE);  // dividers and panels
inline const QColor kInputFill = QColor(0xF5, 0xF5, 0xF5);
inline const QColor kHeaderFill = QColor(0xFA, 0xFA, 0xFA);
inline const QColor kChatBackground = QColor(0xF5, 0xF6, 0xFA);
inline const QColor kInputBorder = QColor(0xDD, 0xDD, 0xDD);
inline const QColor kAttachIcon = QColor(0x66, 0x66, 0x66);
inline const QColor kDarkInputFill = QColor(0x3A, 0x3A, 0x3A);
inline const QColor kDarkInputBorder = QColor(0x55, 0x55, 0x55);
inline const QColor kMenuHover = QColor(0xF2, 0xF2, 0xF2);
inline const QColor kListHover = QColor(0xF7, 0xF7, 0xF7);
inline const QColor kAlert = QColor(0xF4, 0x43, 0x36);     // badges, blocking, cancelling, a listening microphone
inline const QColor kInfo = QColor(0x21, 0x96, 0xF3);      // read marks, confirming, the camera
inline const QColor kPositive = QColor(0x4C, 0xAF, 0x50);  // online, the gallery
inline const QColor kInfoStrong = QColor(0x15, 0x65, 0xC0);
inline const QColor kLink = QColor(0x1E, 0x88, 0xE5);
inline const QColor kInfoFill = QColor(0xE3, 0xF2, 0xFD);
inline const QColor kInfoBorder = QColor(0x64, 0xB5, 0xF6);
inline const QColor kRecording = QColor(0xE5, 0x39, 0x35);  // a listening microphone in the assistant chat
inline const QColor kBubbleMine = QColor(0x66, 0x7E, 0xEA);
inline const QColor kBubbleAssistant = QColor(0xEE, 0xEE, 0xEE);
inline const QColor kBodyText = QColor(0x00, 0x00, 0x00, 222);         // text on white, the assistant's bubble
inline const QColor kBubbleOutline = QColor(0x00, 0x00, 0x00, 18);     // a friend's bubble
inline const QColor kPictureBackdrop = QColor(0x00, 0x00, 0x00, 222);  // behind a picture shown whole
inline const QColor kBrokenPicture = QColor(0x42, 0x42, 0x42);

// Overlays
inline const QColor kScrim = QColor(0x00, 0x00, 0x00, 138);  // behind a sheet or the drawer
inline const QColor kSheetHandle = QColor(0x00, 0x00, 0x00, 64);
inline const QColor kDrawerShadow = QColor(0x00, 0x00, 0x00, 70);
inline const QColor kWheelBand = QColor(0x00, 0x00, 0x00, 14);  // the chosen row of a time wheel
inline const QColor kSnackBar = QColor(0x32, 0x32, 0x32);
inline const QColor kSnackBarError = QColor(0xD3, 0x2F, 0x2F);
inline const QColor kSnackBarSuccess = QColor(0x38, 0x8E, 0x3C);

// The reminder sheet
inline const QColor kSheetAccent = QColor(0x00, 0x7A, 0xFF);
inline const QColor kSheetCardDark = QColor(0x2C, 0x2C, 0x2E);
inline const QColor kSheetText = QColor(0x1C, 0x1C, 0x1E);
inline const QColor kSheetSecondary = QColor(0x6E, 0x6E, 0x73);
inline const QColor kSheetSecondaryDark = QColor(0xAE, 0xAE, 0xB2);
inline const QColor kSheetLine = QColor(0xE5, 0xE5, 0xEA);
inline const QColor kSheetLineDark = QColor(0x3A, 0x3A, 0x3C);

// Membership levels
inline const QColor kMemberNew = QColor(0x9E, 0x9E, 0x9E);
inline const QColor kMemberJunior = QColor(0x4C, 0xAF, 0x50);
inline const QColor kMemberIntermediate = QColor(0x21, 0x96, 0xF3);
inline const QColor kMemberSenior = QColor(0x9C, 0x27, 0xB0);
inline const QColor kMemberVip = QColor(0xFF, 0xB3, 0x00);

// Theme page
inline const QColor kThemeHintFill = QColor(0xFF, 0xF8, 0xE1);
inline const QColor kThemeHintBorder = QColor(0xFF, 0xC1, 0x07);
inline const QColor kThemeHintText = QColor(0x8D, 0x6E, 0x00);
inline const QColor kThemeHintBulb = QColor(0xFF, 0xA0, 0x00);
inline const QColor kThemeCardSelected = QColor(0xFF, 0xFF, 0xFF, 230);

// Chat backgrounds
inline const QColor kBackgroundPink = QColor(0xFF, 0xE5, 0xEC);
inline const QColor kBackgroundSky = QColor(0xE0, 0xF2, 0xF7);
inline const QColor kBackgroundMint = QColor(0xE0, 0xF7, 0xE9);
inline const QColor kBackgroundLavender = QColor(0xF3, 0xE5, 0xF5);
inline const QColor kBackgroundCream = QColor(0xFF, 0xF8, 0xE1);
inline const QColor kBackgroundCoral = QColor(0xFF, 0xE4, 0xCC);

// Theme cards
inline const QColor kThemeCardLight = QColor(0xFF, 0xEC, 0xB3);
inline const QColor kThemeCardLightEnd = QColor(0xFF, 0xF8, 0xE1);
inline const QColor kThemeCardDark = QColor(0x42, 0x42, 0x42);
inline const QColor kThemeCardDarkEnd = QColor(0x21, 0x21, 0x21);
inline const QColor kThemeCardAuto = QColor(0xBB, 0xDE, 0xFB);
inline const QColor kThemeCardAutoEnd = QColor(0xE8, 0xEA, 0xF6);
inline const QColor kThemeCardCandy = QColor(0xFF, 0x69, 0xB4);
inline const QColor kThemeCardCandyEnd = QColor(0xFF, 0xB6, 0xD9);
inline const QColor kThemeCardSunset = QColor(0xFF, 0x8C, 0x42);
inline const QColor kThemeCardSunsetEnd = QColor(0xFF, 0xB8, 0x4D);
inline const QColor kThemeCardOcean = QColor(0x00, 0x66, 0xFF);
inline const QColor kThemeCardOceanEnd = QColor(0x00, 0xB4, 0xDB);
inline const QColor kThemeCardGrass = QColor(0x9A, 0xCD, 0x32);
inline const QColor kThemeCardGrassEnd = QColor(0xAD, 0xFF, 0x2F);

// Shades
inline const QColor kShadow = QColor(0x00, 0x00, 0x00);      // black whose alpha the caller sets
inline const QColor kWheelDigit = QColor(0x00, 0x00, 0x00);  // a time wheel's digits, fading away from the chosen row
inline const QColor kBannerBackground = QColor(0x1C, 0x1C, 0x1E);        // a reminder banner, at the card's own opacity
inline const QColor kClearWhite = QColor(0xFF, 0xFF, 0xFF, 0);           // the transparent end of a white gradient
inline const QColor kOnAccentSoft = QColor(0xFF, 0xFF, 0xFF, 51);        // a card on a coloured bubble
inline const QColor kOnAccentMuted = QColor(0xFF, 0xFF, 0xFF, 179);      // a label on a coloured bubble
inline const QColor kOnAccentBorder = QColor(0xFF, 0xFF, 0xFF, 77);      // a card's border on a coloured bubble
inline const QColor kOnGradientText = QColor(0xFF, 0xFF, 0xFF, 240);     // a slogan on the login gradient
inline const QColor kOnGradientHover = QColor(0xFF, 0xFF, 0xFF, 40);     // a button hovered on the gradient
inline const QColor kOnAccentLink = QColor(0xFF, 0xFF, 0xFF, 235);       // a link on a coloured bubble
inline const QColor kClearBlack = QColor(0x00, 0x00, 0x00, 0);           // the transparent end of a dark gradient
inline const QColor kViewerBarShade = QColor(0x00, 0x00, 0x00, 128);     // behind the picture viewer's buttons
inline const QColor kChatBackgroundVeil = QColor(0x00, 0x00, 0x00, 26);  // over a chat background picture
inline const QColor kBackHover = QColor(0x7F, 0x7F, 0x7F, 40);           // a back button hovered
inline const QColor kSheetButtonHover = QColor(0x7F, 0x7F, 0x7F, 25);
inline const QColor kToolHover = QColor(0x00, 0x00, 0x00, 14);  // a top-bar tool button
inline const QColor kToolPressed = QColor(0x00, 0x00, 0x00, 28);
inline const QColor kBannerBorder = QColor(0xFF, 0xFF, 0xFF, 40);
inline const QColor kBannerTag = QColor(0xFF, 0xFF, 0xFF, 170);
inline const QColor kBannerButton = QColor(0xFF, 0xFF, 0xFF, 45);
inline const QColor kBannerMeta = QColor(0xFF, 0xFF, 0xFF, 190);
}  // namespace ui_colors

// A colour as style-sheet text: "#rrggbb" when opaque, else "rgba(r, g, b, a)".
QString cssColor(const QColor& color);
// The sheet with each "@name" replaced by the palette colour of that name (kInk is "@ink");
// an unknown name is left as it is.
QString themedStyleSheet(const QString& sheet);
