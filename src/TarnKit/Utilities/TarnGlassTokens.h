#pragma once

#include "TarnKit/Utilities/TarnColor.h"

// The palette-independent colours of the translucent "glass" look: white at
// low opacity over the palette's dark backdrop, plus three status colours.
// Constants: safe to read from any thread.
namespace tarn::TarnGlassTokens {

inline constexpr TarnColor surface1 = TarnColor::white(0.06);     // cards
inline constexpr TarnColor surface2 = TarnColor::white(0.10);     // controls at rest
inline constexpr TarnColor surface3 = TarnColor::white(0.16);     // an active glass button
inline constexpr TarnColor borderSubtle = TarnColor::white(0.14); // cards, controls, toast
inline constexpr TarnColor borderStrong = TarnColor::white(0.28); // an active glass button
inline constexpr TarnColor textPrimary = TarnColor::white(0.96);
inline constexpr TarnColor textSecondary = TarnColor::white(0.72);
// 0.62 rather than 0.50: muted text on a control over the ground's middle
// stop reaches a contrast of 4.5:1 only from about 0.61 on.
inline constexpr TarnColor textMuted = TarnColor::white(0.62);
// Text on a fill of the accent (a highlighted menu item, a prominent button):
// every palette's accent is bright, and white on it reads at about 2.4:1.
inline constexpr TarnColor textOnAccent = TarnColor::black(0.9);
inline constexpr TarnColor success = TarnColor::fromHex(0x3EE6A8);
inline constexpr TarnColor warning = TarnColor::fromHex(0xFFB84D);
// Lighter than the first #FF647C, which read at 4:1 or less as text (a
// DELETE in the sidebar, a failed result) on the ground and on controls.
inline constexpr TarnColor danger = TarnColor::fromHex(0xFF8094);

// Colours meant for text. The status colours and the palettes' accents are
// made for fills, borders and icons; as text on the lightest fills the glass
// makes (a field, a selected row or a tinted badge over the ground's lighter
// corner, up to a relative luminance of 0.12) they read at 2.3 to 4:1. Their
// text forms keep the hue, lightened toward white just enough to reach
// `textLuminance`, where they read at 4.5:1 on any such fill.
inline constexpr double textLuminance = 0.72;
inline constexpr TarnColor successText = TarnColor::fromHex(0x8BF0CA);
inline constexpr TarnColor warningText = TarnColor::fromHex(0xFFD799);
inline constexpr TarnColor dangerText = TarnColor::fromHex(0xFFD2D9);
// Secondary text on such a fill, where `textSecondary` reads at 4.3:1; on the
// ground and on cards `textSecondary` stays.
inline constexpr TarnColor textSecondaryOnFill = TarnColor::white(0.8);

// The text form of any colour (an accent, a status colour): the colour mixed
// with white, the least that brings its relative luminance to
// `textLuminance`; a colour already that light is returned as it is, and its
// opacity is kept.
TarnColor textVariant(TarnColor colour);

// WCAG's relative luminance of an opaque colour.
double relativeLuminance(TarnColor colour);

} // namespace tarn::TarnGlassTokens
