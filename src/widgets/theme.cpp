/*
 * Maps a theme name to its colours, and turns palette names in style sheets into colour text. A
 * theme name is looked up by exact, case-sensitive match in small static tables: one gives the
 * primary colour and gradient pair, the other the chat background, and each falls back to a fixed
 * row when nothing matches. The primary getter, the gradient list and themeGradient all go through
 * themeColors, so the gradient always starts at the primary colour. themedStyleSheet scans a sheet
 * for "@name" tokens, looks each one up in a name-to-colour hash built once on first use, and
 * writes the colour out with cssColor.
 */
#include "widgets/theme.h"

#include <QHash>

namespace {

// Table values are written as 0xRRGGBB with no alpha byte; the OR sets the alpha to 0xFF so each
// colour taken from the tables is opaque, e.g. 0x667EEA becomes 0xFF667EEA.
QColor rgb(QRgb value) { return QColor::fromRgb(value | 0xFF000000u); }

// One theme: its name, the primary colour, which also starts the gradient, and the gradient's far
// end.
struct ThemeRow {
    const char* name;
    QRgb primary;
    QRgb end;
};

// Compared exactly, in this order.
constexpr ThemeRow kThemes[] = {
    {"candy", 0xFF69B4, 0xFFB6D9}, {"sunset", 0xFF8C42, 0xFFB84D}, {"ocean", 0x0066FF, 0x00B4DB},
    {"grass", 0x8BC34A, 0x9CCC65}, {"dark", 0x424242, 0x1A1A1A},   {"light", 0x667EEA, 0x764BA2},
};
// Kept for every name that misses kThemes, including "auto" and the empty text; its own name is
// never compared.
constexpr ThemeRow kAutoRow = {"auto", 0x1E90FF, 0x00BFFF};

struct ChatBackgroundRow {
    const char* name;
    QRgb color;
};
// Chat background per theme name, searched the same exact way as kThemes; a miss falls to
// kDefaultChatBackground.
constexpr ChatBackgroundRow kChatBackgrounds[] = {
    {"candy", 0xFFB3D9}, {"sunset", 0xFFCC99}, {"ocean", 0x99DDFF},
    {"grass", 0xD4EE9F}, {"dark", 0x242424},   {"light", 0xDCE3F0},
};
constexpr QRgb kDefaultChatBackground = 0x99CCFF;

}  // namespace

// Walks kThemes and takes the first row whose name equals the text exactly; kAutoRow stays when
// none does. Example: an absent theme reads as "light" and gives 0x667EEA, 0x667EEA, 0x764BA2,
// while "Ocean" misses "ocean" by case and gives the auto pair 0x1E90FF to 0x00BFFF.
ThemeColors themeColors(const std::optional<QString>& theme) {
    const QString name = theme.value_or(QStringLiteral("light"));
    ThemeRow row = kAutoRow;
    for (const ThemeRow& candidate : kThemes) {
        if (name == QLatin1String(candidate.name)) {
            row = candidate;
            break;
        }
    }
    return {rgb(row.primary), rgb(row.primary), rgb(row.end)};
}

QColor themeChatBackgroundColor(const std::optional<QString>& theme) {
    // An absent name becomes the empty text, which matches no row, so it takes the same path as an
    // unknown name.
    const QString name = theme.value_or(QString());
    for (const ChatBackgroundRow& row : kChatBackgrounds) {
        if (name == QLatin1String(row.name)) return rgb(row.color);
    }
    return rgb(kDefaultChatBackground);
}

// Same lookup as themeColors, so an absent name gives the primary colour of "light".
QColor getThemePrimaryColor(const std::optional<QString>& theme) { return themeColors(theme).primary; }

QList<QColor> getThemeGradientColors(const std::optional<QString>& theme) {
    const ThemeColors colors = themeColors(theme);
    return {colors.gradientStart, colors.gradientEnd};
}

// Stop 0 sits at the rectangle's top-left and stop 1 at its bottom-right, in the gradient's
// default logical coordinates, so the rectangle must be given in the coordinates of the painter
// that uses it; a 100×40 rect at the origin runs from (0,0) to (100,40).
QLinearGradient diagonalGradient(const QRectF& rect, const QColor& start, const QColor& end) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, end);
    return gradient;
}

// Reads the theme once through themeColors and lays its pair along the rectangle's diagonal.
QLinearGradient themeGradient(const std::optional<QString>& theme, const QRectF& rect) {
    const ThemeColors colors = themeColors(theme);
    return diagonalGradient(rect, colors.gradientStart, colors.gradientEnd);
}

// Opaque colours give QColor::name(), lowercase "#rrggbb"; any other colour spells out rgba with
// the alpha as its 0–255 integer, so kAccentGlow gives "rgba(102, 126, 234, 77)".
QString cssColor(const QColor& color) {
    if (color.alpha() == 255) return color.name();
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

namespace {

// The name is a view over a string literal, which lives for the whole program, so the hash keys
// made from it stay valid; the colour points at the inline global itself.
struct PaletteEntry {
    QStringView name;
    const QColor* color;
};

// Both tables are function-local statics, built once on the first call and shared afterwards;
// value() on a miss returns a null pointer, which themedStyleSheet takes as an unknown name.
const QHash<QStringView, const QColor*>& paletteByName() {
    static const PaletteEntry kEntries[] = {
        {u"ink", &ui_colors::kInk},
        {u"inkSecondary", &ui_colors::kInkSecondary},
        {u"inkLabel", &ui_colors::kInkLabel},
        {u"inkMuted", &ui_colors::kInkMuted},
        {u"fieldIcon", &ui_colors::kFieldIcon},
        {u"drawerEntryIcon", &ui_colors::kDrawerEntryIcon},
        {u"chevron", &ui_colors::kChevron},
        {u"placeholderIcon", &ui_colors::kPlaceholderIcon},
        {u"pageBackground", &ui_colors::kPageBackground},
        {u"comingSoonBackground", &ui_colors::kComingSoonBackground},
        {u"fieldBackground", &ui_colors::kFieldBackground},
        {u"fieldBorder", &ui_colors::kFieldBorder},
        {u"outline", &ui_colors::kOutline},
        {u"tileBackground", &ui_colors::kTileBackground},
        {u"divider", &ui_colors::kDivider},
        {u"drawerDivider", &ui_colors::kDrawerDivider},
        {u"drawerEntryHover", &ui_colors::kDrawerEntryHover},
        {u"drawerEntryPressed", &ui_colors::kDrawerEntryPressed},
        {u"entryHover", &ui_colors::kEntryHover},
        {u"entryFocus", &ui_colors::kEntryFocus},
        {u"accent", &ui_colors::kAccent},
        {u"accentEnd", &ui_colors::kAccentEnd},
        {u"accentFill", &ui_colors::kAccentFill},
        {u"accentDisabled", &ui_colors::kAccentDisabled},
        {u"loginButtonDisabled", &ui_colors::kLoginButtonDisabled},
        {u"accentGlow", &ui_colors::kAccentGlow},
        {u"accentWash", &ui_colors::kAccentWash},
        {u"halo", &ui_colors::kHalo},
        {u"danger", &ui_colors::kDanger},
        {u"errorText", &ui_colors::kErrorText},
        {u"warning", &ui_colors::kWarning},
        {u"resetBackgroundStart", &ui_colors::kResetBackgroundStart},
        {u"resetBackgroundEnd", &ui_colors::kResetBackgroundEnd},
        {u"darkButton", &ui_colors::kDarkButton},
        {u"darkWindow", &ui_colors::kDarkWindow},
        {u"darkText", &ui_colors::kDarkText},
        {u"darkBase", &ui_colors::kDarkBase},
        {u"darkPlaceholder", &ui_colors::kDarkPlaceholder},
        {u"nearBlack", &ui_colors::kNearBlack},
        {u"iconStrong", &ui_colors::kIconStrong},
        {u"icon", &ui_colors::kIcon},
        {u"subtleText", &ui_colors::kSubtleText},
        {u"hint", &ui_colors::kHint},
        {u"emptyStateIcon", &ui_colors::kEmptyStateIcon},
        {u"hairline", &ui_colors::kHairline},
        {u"surfaceGrey", &ui_colors::kSurfaceGrey},
        {u"inputFill", &ui_colors::kInputFill},
        {u"headerFill", &ui_colors::kHeaderFill},
        {u"chatBackground", &ui_colors::kChatBackground},
        {u"inputBorder", &ui_colors::kInputBorder},
        {u"attachIcon", &ui_colors::kAttachIcon},
        {u"darkInputFill", &ui_colors::kDarkInputFill},
        {u"darkInputBorder", &ui_colors::kDarkInputBorder},
        {u"menuHover", &ui_colors::kMenuHover},
        {u"listHover", &ui_colors::kListHover},
        {u"alert", &ui_colors::kAlert},
        {u"info", &ui_colors::kInfo},
        {u"positive", &ui_colors::kPositive},
        {u"infoStrong", &ui_colors::kInfoStrong},
        {u"link", &ui_colors::kLink},
        {u"infoFill", &ui_colors::kInfoFill},
        {u"infoBorder", &ui_colors::kInfoBorder},
        {u"recording", &ui_colors::kRecording},
        {u"bubbleMine", &ui_colors::kBubbleMine},
        {u"bubbleAssistant", &ui_colors::kBubbleAssistant},
        {u"bodyText", &ui_colors::kBodyText},
        {u"bubbleOutline", &ui_colors::kBubbleOutline},
        {u"pictureBackdrop", &ui_colors::kPictureBackdrop},
        {u"brokenPicture", &ui_colors::kBrokenPicture},
        {u"scrim", &ui_colors::kScrim},
        {u"sheetHandle", &ui_colors::kSheetHandle},
        {u"drawerShadow", &ui_colors::kDrawerShadow},
        {u"wheelBand", &ui_colors::kWheelBand},
        {u"snackBar", &ui_colors::kSnackBar},
        {u"snackBarError", &ui_colors::kSnackBarError},
        {u"snackBarSuccess", &ui_colors::kSnackBarSuccess},
        {u"sheetAccent", &ui_colors::kSheetAccent},
        {u"sheetCardDark", &ui_colors::kSheetCardDark},
        {u"sheetText", &ui_colors::kSheetText},
        {u"sheetSecondary", &ui_colors::kSheetSecondary},
        {u"sheetSecondaryDark", &ui_colors::kSheetSecondaryDark},
        {u"sheetLine", &ui_colors::kSheetLine},
        {u"sheetLineDark", &ui_colors::kSheetLineDark},
        {u"memberNew", &ui_colors::kMemberNew},
        {u"memberJunior", &ui_colors::kMemberJunior},
        {u"memberIntermediate", &ui_colors::kMemberIntermediate},
        {u"memberSenior", &ui_colors::kMemberSenior},
        {u"memberVip", &ui_colors::kMemberVip},
        {u"themeHintFill", &ui_colors::kThemeHintFill},
        {u"themeHintBorder", &ui_colors::kThemeHintBorder},
        {u"themeHintText", &ui_colors::kThemeHintText},
        {u"themeHintBulb", &ui_colors::kThemeHintBulb},
        {u"themeCardSelected", &ui_colors::kThemeCardSelected},
        {u"backgroundPink", &ui_colors::kBackgroundPink},
        {u"backgroundSky", &ui_colors::kBackgroundSky},
        {u"backgroundMint", &ui_colors::kBackgroundMint},
        {u"backgroundLavender", &ui_colors::kBackgroundLavender},
        {u"backgroundCream", &ui_colors::kBackgroundCream},
        {u"backgroundCoral", &ui_colors::kBackgroundCoral},
        {u"themeCardLight", &ui_colors::kThemeCardLight},
        {u"themeCardLightEnd", &ui_colors::kThemeCardLightEnd},
        {u"themeCardDark", &ui_colors::kThemeCardDark},
        {u"themeCardDarkEnd", &ui_colors::kThemeCardDarkEnd},
        {u"themeCardAuto", &ui_colors::kThemeCardAuto},
        {u"themeCardAutoEnd", &ui_colors::kThemeCardAutoEnd},
        {u"themeCardCandy", &ui_colors::kThemeCardCandy},
        {u"themeCardCandyEnd", &ui_colors::kThemeCardCandyEnd},
        {u"themeCardSunset", &ui_colors::kThemeCardSunset},
        {u"themeCardSunsetEnd", &ui_colors::kThemeCardSunsetEnd},
        {u"themeCardOcean", &ui_colors::kThemeCardOcean},
        {u"themeCardOceanEnd", &ui_colors::kThemeCardOceanEnd},
        {u"themeCardGrass", &ui_colors::kThemeCardGrass},
        {u"themeCardGrassEnd", &ui_colors::kThemeCardGrassEnd},
        {u"shadow", &ui_colors::kShadow},
        {u"wheelDigit", &ui_colors::kWheelDigit},
        {u"bannerBackground", &ui_colors::kBannerBackground},
        {u"clearWhite", &ui_colors::kClearWhite},
        {u"onAccentSoft", &ui_colors::kOnAccentSoft},
        {u"onAccentMuted", &ui_colors::kOnAccentMuted},
        {u"onAccentBorder", &ui_colors::kOnAccentBorder},
        {u"onGradientText", &ui_colors::kOnGradientText},
        {u"onGradientHover", &ui_colors::kOnGradientHover},
        {u"onAccentLink", &ui_colors::kOnAccentLink},
        {u"clearBlack", &ui_colors::kClearBlack},
        {u"viewerBarShade", &ui_colors::kViewerBarShade},
        {u"chatBackgroundVeil", &ui_colors::kChatBackgroundVeil},
        {u"backHover", &ui_colors::kBackHover},
        {u"sheetButtonHover", &ui_colors::kSheetButtonHover},
        {u"toolHover", &ui_colors::kToolHover},
        {u"toolPressed", &ui_colors::kToolPressed},
        {u"bannerBorder", &ui_colors::kBannerBorder},
        {u"bannerTag", &ui_colors::kBannerTag},
        {u"bannerButton", &ui_colors::kBannerButton},
        {u"bannerMeta", &ui_colors::kBannerMeta},
    };
    static const QHash<QStringView, const QColor*> byName = [] {
        QHash<QStringView, const QColor*> map;
        // Keys follow the constant's name without its "k" and with the first letter lowered, e.g.
        // kInkSecondary is "inkSecondary".
        for (const PaletteEntry& entry : kEntries) map.insert(entry.name, entry.color);
        return map;
    }();
    return byName;
}

}  // namespace

// Scanned by hand: a regular expression would load and compile PCRE2 before the first frame.
QString themedStyleSheet(const QString& sheet) {
    // Only ASCII letters and digits count, so a name starts with a letter and runs until the first
    // other character, such as ';', ' ', ')' or '-'.
    const auto letter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    const auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    const QStringView text(sheet);
    QString result;
    result.reserve(sheet.size());
    qsizetype last = 0;
    // Each '@' is tried in turn; a failed candidate leaves `last` where it was, so its text, '@'
    // included, is copied later unchanged. Searching again from at + 1 is enough after a match,
    // since a name holds no '@'. Example: "color: @ink; border: @foo;" becomes "color: #1f2430;
    // border: @foo;".
    for (qsizetype at = text.indexOf(u'@'); at >= 0; at = text.indexOf(u'@', at + 1)) {
        qsizetype end = at + 1;
        // An '@' at the very end, or one followed by a non-letter as in "@2x", starts no token.
        if (end >= text.size() || !letter(text[end])) continue;
        while (end < text.size() && (letter(text[end]) || digit(text[end]))) ++end;
        // The whole run is the name, so "@inkSecondary" resolves as inkSecondary and never as ink
        // with text after it, while "@ink2" is unknown and stays.
        const QColor* color = paletteByName().value(text.sliced(at + 1, end - at - 1));
        if (!color) continue;
        // Copies what lies between the previous token and this '@', then the colour in place of
        // the token.
        result += text.sliced(last, at - last);
        result += cssColor(*color);
        last = end;
    }
    // The tail after the last replaced token, or the whole sheet when nothing was replaced.
    result += text.sliced(last);
    return result;
}
