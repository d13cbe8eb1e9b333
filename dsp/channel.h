// One audio channel of the equaliser: internal rate, glides, high-band crossfade,
// relay bypass. Runs on the audio thread (prepare on the main thread while stopped).
#pragma once

#include <vector>

#include "dsp/biquad.h"
#include "dsp/controls.h"

namespace oeq {

class Channel {
public:
    // Host rate in Hz; below 80 kHz the sections run at twice the host rate.
    void prepare(double rate);
    // Clears every filter state and delay line, then snaps to s without glide.
    void reset(const Setting& s);
    // Processes n host-rate samples of buf in place with the setting of this block.
    void process(float* buf, int n, const Setting& s);

    double rate = 48000;
    double innerRate = 96000;
    int factor = 2;
    Biquad bq[4];                                             // low band, mids 1..3
    std::vector<double> up = std::vector<double>(254, 0.0);   // interpolator ring, stored twice
    std::vector<double> down = std::vector<double>(254, 0.0); // decimator ring, stored twice
    std::vector<double> dry = std::vector<double>(64, 0.0);   // dry-path delay line
    int upPos = 0;
    int downPos = 0;
    int dryPos = 0;
    double cur[5][3] = {}; // per band: ln freq, ln Q, gain dB (high: gain only)
    bool ready = false;
    Biquad hi[2];      // high-band crossfade pair
    Band hiBand[2];    // what each high section was designed for
    double fade = 0;   // 0: hi[0], 1: hi[1]
    int fadeDir = 0;   // +1 towards hi[1], -1 towards hi[0], 0 idle
    double onRamp = 1; // 0 dry .. 1 fully on
    int countdown = 0; // host samples to the next smoothing update

    int latency() const { return factor == 2 ? 63 : 0; }

private:
    void snap(const Setting& s);
    bool stateFinite() const;
    void clearHistory();
};

} // namespace oeq
