// The editor window's size. The width is the host's (or the user's) choice within
// MIN_WIDTH..MAX_WIDTH; the height follows it at the layout's aspect, the 2000 x 240
// faceplate plus the 1200 x 450 lower panel, both scaled to the width. One definition
// for the plugin's size negotiation, the drawing and the tools.
#pragma once

#include <cmath>

namespace oeqgui {

constexpr int MIN_WIDTH = 700, MAX_WIDTH = 2600; // window pixels
constexpr int ASPECT_W = 2000, ASPECT_H = 990;   // width : height of the layout

// The layout's height in pixels for a width in pixels, unrounded.
constexpr double layoutHeight(double width) {
    return width * ASPECT_H / ASPECT_W;
}

// The window height for a width, in whole pixels (nearest, halves away from zero):
// 347 for 700, 693 for 1400, 1287 for 2600.
inline int windowHeight(int width) {
    return int(std::lround(layoutHeight(width)));
}

} // namespace oeqgui
