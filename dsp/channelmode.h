// Which part of a stereo signal the equaliser works on: both channels linked, only the
// mid (L+R)/2, only the side (L-R)/2, only the left or only the right channel. The part
// left alone passes through a delay of the channels' latency (63 host samples below
// 80 kHz, none above), so the parts stay aligned, and a change of mode crossfades
// linearly in 20 ms. Runs on the audio thread (prepare on the main thread while stopped).
#pragma once

#include <vector>

#include "dsp/channel.h"
#include "dsp/controls.h"

namespace oeq {

// The modes, in the order of the parameter's positions.
enum ChannelMode : int { Stereo = 0, MidOnly = 1, SideOnly = 2, LeftOnly = 3, RightOnly = 4 };
constexpr int CHANNEL_MODES = 5;

// Runs a stereo block through the equaliser in one mode. Two banks of two channels: the
// caller's pair (the instance's left and right) and a pair of the router's own. The
// current mode runs on one bank; a change of mode starts the new one on the other bank
// and crossfades from the old mode's output to the new one's, both running meanwhile.
// A single part (mid, side, left, right) runs on its bank's first channel.
//
// The bank that starts is cleared and then run over the last WARM host samples of its
// part's input (output discarded), so its half-band lines are full and its sections
// have settled on the signal before the crossfade lets any of it through: it starts as
// if it had been running for those 170 ms (at 48 kHz) instead of from silence, which
// would open with 63 samples of nothing and ring with the sections' start transient.
// What is left of that transient after 170 ms is below 1e-3 of it for a bell that
// rings out in under 25 ms (all but the narrowest bells below 60 Hz). The cost is
// one run of WARM samples in the block of the change.
class ChannelRouter {
public:
    static constexpr int WARM = 8192;            // host samples a starting bank runs over
    static constexpr int HISTORY = 16384;        // input history per channel, a power of 2
    static constexpr int CHUNK = 256;            // host samples per inner run
    static constexpr double FADE_SECONDS = 0.02; // a full crossfade

    ChannelRouter();
    // Host rate in Hz: prepares the router's own channels and empties the history.
    void prepare(double rate);
    // Silent history and no crossfade: the caller's bank runs `mode` from now on (the
    // caller resets its own channels).
    void reset(int mode);
    // n host samples of l and r in place, in `mode` (0..4, see ChannelMode). `main` is the
    // caller's pair of channels.
    void process(Channel* main, float* l, float* r, int n, const Setting& s, int mode);

    int mode() const { return mode_; } // the mode the output comes from (the old one during a fade)
    bool fading() const { return fading_; } // a crossfade is under way

private:
    void runChunk(Channel* main, float* l, float* r, int n, const Setting& s, int target);
    void startFade(Channel* bank, const Setting& s, int target, unsigned at);
    // One mode's output for n samples: l, r the input, dl, dr the input delayed by the
    // latency; ol, or the output (may be l, r themselves).
    static void runMode(Channel* bank, int mode, const Setting& s, const float* l, const float* r,
                        const float* dl, const float* dr, float* ol, float* orr, int n);

    Channel own_[2];
    std::vector<float> histL_, histR_; // the last HISTORY input samples, a ring
    unsigned histPos_ = 0;             // next write, counts up (masked on use)
    int delay_ = 63;                   // host samples
    double step_ = 1.0 / 960;          // crossfade step per host sample
    int mode_ = Stereo;                // the mode on bank_
    int bank_ = 0;                     // 0: the caller's pair, 1: own_
    bool fading_ = false;              // crossfading from mode_ to toMode_ on the other bank
    int toMode_ = Stereo;
    double fade_ = 0; // crossfade position 0 (mode_) .. 1 (toMode_)
    // A chunk's input delayed by the latency, and the new mode's output during a fade.
    float dl_[CHUNK] = {}, dr_[CHUNK] = {}, nl_[CHUNK] = {}, nr_[CHUNK] = {};
};

} // namespace oeq
