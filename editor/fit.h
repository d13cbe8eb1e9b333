// The width the editor opens at, so that it fits the screen it is on: the width the
// session saved (or the host set), else 1400 pixels, wider on a high-density screen;
// never more than 90 % of the screen's width, never less than MIN_WIDTH.
#pragma once

struct _XDisplay; // Xlib's Display

namespace oeqgui {

constexpr int DEFAULT_WIDTH = 1400;  // window pixels, at 96 dpi
constexpr double SCREEN_SHARE = 0.9; // of the screen's width, at most

// The scale of a high-density screen from the X resource database text (as
// XResourceManagerString gives it): Xft.dpi / 96 when Xft.dpi is 144 or more, else 1.
// Null or no such line: 1.
double dpiScale(const char* resources);
// The same read from connection d's resources.
double screenScale(_XDisplay* d);
// The width of the first screen of connection d in pixels (0 when unknown).
int screenWidth(_XDisplay* d);

// The opening width in whole pixels: `chosen` (0 when none) or DEFAULT_WIDTH times
// `scale` (values below 1 count as 1), then at most SCREEN_SHARE of `screen` (0: no
// screen known), then within MIN_WIDTH..MAX_WIDTH.
int openingWidth(double chosen, double screen, double scale);

} // namespace oeqgui
