// One audio channel of the equaliser: internal rate, glides, high-band crossfade,
// relay bypass. Runs on the audio thread (prepare on the main thread while stopped).
#pragma once

#include <vector>

#include "dsp/biquad.h"
#include "dsp/controls.h"
#include "dsp/kernel.h"

namespace oeq {

class Channel {
public:
    Channel();
    // Host rate in Hz; below 80 kHz the sections run at twice the host rate.
    void prepare(double rate);
    // Clears every filter state and delay line, then snaps to s without glide.
    void reset(const Setting& s);
    // Processes n host-rate samples of buf in place with the setting of this block.
    // Non-finite input samples are taken as silence.
    void process(float* buf, int n, const Setting& s);
    // Both channels of a stereo pair, l into bl and r into br, each exactly as its own
    // process call would run it. While the two are in step (same rate, smoothed values,
    // sections, crossfade and ramps, as after prepare or reset with one setting and every
    // block since run through here) the control work is done once for both and the two
    // are filtered in the lanes of one kernel; otherwise each runs on its own.
    static void processPair(Channel& l, Channel& r, float* bl, float* br, int n, const Setting& s);

    double rate = 48000;
    double innerRate = 96000;
    int factor = 2;
    Biquad bq[4]; // low band, mids 1..3
    // The half-band filters' delay lines (see kernel.h): host inputs, and the first and
    // second internal samples of each pair; LINE_CAP entries each, the first lineFill in
    // use. The dry path at twice the host rate reads its input 63 samples back in the first.
    std::vector<double> lines = std::vector<double>(3 * LINE_CAP, 0.0);
    int lineFill = LINE_KEEP;
    double cur[5][3] = {}; // per band: ln freq, ln Q, gain dB (high: gain only)
    bool ready = false;
    Biquad hi[2];      // high-band crossfade pair
    Band hiBand[2];    // what each high section was designed for
    double fade = 0;   // 0: hi[0], 1: hi[1]
    int fadeDir = 0;   // +1 towards hi[1], -1 towards hi[0], 0 idle
    double onRamp = 1; // 0 dry .. 1 fully on
    int countdown = 0; // host samples to the next smoothing update

    int latency() const { return factor == 2 ? 63 : 0; }

    // Runs the inner loop built for an older instruction set than this CPU allows (0
    // SSE2, 1 AVX2/FMA, 2 AVX-512); for tests and benchmarks. Every prepare picks the
    // widest again.
    void useKernel(int level) {
        mate_ = nullptr;
        chain_[0] = chainKernel(level, 1);
        chain_[1] = chainKernel(level, 2);
        up_ = interpolator(level);
        down_ = decimator(level);
        toDouble_ = inputConverter(level);
        toFloat_ = outputConverter(level);
        level_ = level;
    }

private:
    void begin(const Setting& s);
    // True when some control step ran (anything but the settled countdown moved).
    template <int C>
    static bool run(Channel* const* ch, float* const* buf, int n, const Setting& s);
    static bool inStep(const Channel& l, const Channel& r);
    void follow(const Channel& l);
    void snap(const Setting& s);
    bool stateFinite() const;
    void clearHistory();
    void targets(const Setting& s);
    void bellOf(int k, Band& b);
    void designBand(int k);
    void designBands(unsigned which);
    void designHigh(int slot);
    bool smoothingDue() const;
    bool crossfadeDue() const;
    void control(double alpha, double d, double B, double& fadeAt, double& mixAt);

    // Targets of the current block: ln freq, ln Q, gain dB per band (the high band's
    // frequency and Q follow cur), and the high band the switch asks for. Recomputed only
    // when the setting differs from the previous block's.
    Setting lastSetting_;
    bool haveTargets_ = false;
    double tgt_[5][3] = {};
    Band hiTarget_;
    bool moving_ = false; // some cur value differs from its target

    DesignRate designRate_; // rate-dependent design tables for innerRate (set in prepare)
    // What each section's last design worked out from its band's frequency and Q (a
    // gliding gain reuses it), and the frequency and Q a mid or low band's design last
    // took from its smoothed logarithms.
    DesignShape shape_[4], hiShape_[2];
    ShapeLanes lanes_; // the kept shapes of the bands designed side by side
    Band batch_[5];    // the bands of one such design
    double lnFQ_[4][2], fq_[4][2];
    ChainKernel chain_[2]; // the sections of one channel, of a stereo pair
    Interpolator up_;
    Decimator down_;
    InputConverter toDouble_;
    OutputConverter toFloat_;
    int level_ = 2; // the kernel level asked for (see useKernel)
    // The channel this one last ran beside in processPair, while nothing else has run or
    // changed either since (every other entry point clears it); then the two are known
    // to be in step without comparing them.
    const Channel* mate_ = nullptr;
};

} // namespace oeq
