/*
 * Works out the editor's opening width from a saved width or a default scaled by the screen's
 * Xft.dpi, then caps it by the screen. screenScale and screenWidth feed Xlib values in and answer
 * neutral ones for a null connection.
 */
#include "editor/fit.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "editor/size.h"

namespace oeqgui {

double dpiScale(const char* resources) {
    if (!resources) return 1;
    static const char KEY[] = "Xft.dpi:";
    for (const char* line = resources; *line;) {
        // Only a line that starts with the key counts, and the first one decides.
        if (std::strncmp(line, KEY, sizeof KEY - 1) == 0) {
            const double dpi = std::strtod(line + sizeof KEY - 1, nullptr);
            // E.g. "Xft.dpi: 192" gives 2; 120 gives 1.
            return std::isfinite(dpi) && dpi >= 144 ? dpi / 96 : 1;
        }
        const char* nl = std::strchr(line, '\n');
        if (!nl) break;
        line = nl + 1;
    }
    return 1;
}

double screenScale(_XDisplay* d) {
    return d ? dpiScale(XResourceManagerString(d)) : 1;
}

int screenWidth(_XDisplay* d) {
    return d ? DisplayWidth(d, DefaultScreen(d)) : 0;
}

int openingWidth(double chosen, double screen, double scale) {
    const bool has = std::isfinite(chosen) && chosen > 0;
    const double s = std::isfinite(scale) ? std::max(1.0, scale) : 1.0;
    double w = has ? chosen : DEFAULT_WIDTH * s;
    // E.g. no chosen width, scale 2 and a 1920-pixel screen: 2800 becomes floor(1728), then
    // MIN_WIDTH..MAX_WIDTH applies.
    if (std::isfinite(screen) && screen > 0) w = std::min(w, std::floor(SCREEN_SHARE * screen));
    w = std::min<double>(MAX_WIDTH, std::max<double>(MIN_WIDTH, w));
    return int(std::lround(w));
}

} // namespace oeqgui
