// Where the spectrum analyser draws in an editor window 1400 pixels wide, and what its
// output fill looks like, for the tests that read windows back.
#pragma once

#include <cmath>

namespace oeqtest {

// Window y of a level on the spectrum's scale (0 dBFS at graph y 36, -96 at 260).
inline double spectrumY(double db) {
    return 240 * 0.7 + 1400 / 1200. * (150 + 36 - db / 96 * 224);
}
// Window column of a frequency on the graph's axis (20 Hz at x 58, 20 kHz at x 1182).
inline int spectrumColumn(double f) {
    return int(std::floor(1400 / 1200. * (58 + 1124 * std::log(f / 20) / std::log(1000.0))));
}
// Is a pixel 0xRRGGBB the output spectrum's fill (teal over the graph's dark grey)?
inline bool spectrumFill(unsigned long px) {
    const int r = int(px >> 16) & 255, g = int(px >> 8) & 255, b = int(px) & 255;
    return g > r + 15 && g > b;
}

} // namespace oeqtest
