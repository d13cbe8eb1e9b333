#include "dsp/channelmode.h"

#include <algorithm>
#include <cmath>

namespace oeq {

namespace {
constexpr unsigned MASK = ChannelRouter::HISTORY - 1;

// The part a single-part mode filters, from one stereo sample. Mid and side in single
// precision: with the filters out of circuit the channel hands the very same float back
// (delayed), so the difference added to the delayed channels below is exactly zero.
inline float partOf(int mode, float l, float r) {
    switch (mode) {
    case MidOnly:
        return (l + r) * 0.5f;
    case SideOnly:
        return (l - r) * 0.5f;
    case RightOnly:
        return r;
    default:
        return l;
    }
}
} // namespace

ChannelRouter::ChannelRouter() : histL_(HISTORY, 0.f), histR_(HISTORY, 0.f) {}

void ChannelRouter::prepare(double rate) {
    own_[0].prepare(rate);
    own_[1].prepare(rate);
    delay_ = own_[0].latency();
    step_ = 1.0 / (FADE_SECONDS * rate);
    reset(mode_);
}

void ChannelRouter::reset(int mode) {
    std::fill(histL_.begin(), histL_.end(), 0.f);
    std::fill(histR_.begin(), histR_.end(), 0.f);
    histPos_ = 0;
    mode_ = toMode_ = std::clamp(mode, 0, CHANNEL_MODES - 1);
    bank_ = 0;
    fading_ = false;
    fade_ = 0;
}

void ChannelRouter::process(Channel* main, float* l, float* r, int n, const Setting& s, int mode) {
    const int target = std::clamp(mode, 0, CHANNEL_MODES - 1);
    for (int done = 0; done < n;) {
        const int m = std::min(CHUNK, n - done);
        runChunk(main, l + done, r + done, m, s, target);
        done += m;
    }
}

void ChannelRouter::runChunk(Channel* main, float* l, float* r, int n, const Setting& s,
                             int target) {
    Channel* banks[2] = {main, own_};
    const unsigned at = histPos_;
    // A non-finite sample is silence here, as the channels take it, so the delayed part
    // stays finite too.
    for (int f = 0; f < n; ++f) {
        if (!std::isfinite(l[f])) l[f] = 0.f;
        if (!std::isfinite(r[f])) r[f] = 0.f;
        histL_[(at + f) & MASK] = l[f];
        histR_[(at + f) & MASK] = r[f];
    }
    histPos_ = at + unsigned(n);

    // Stereo, settled: the caller's pair in place, as when there were no modes.
    if (!fading_ && target == mode_ && mode_ == Stereo) {
        Channel::processPair(banks[bank_][0], banks[bank_][1], l, r, n, s);
        return;
    }
    // A change waits for a running crossfade to end.
    if (!fading_ && target != mode_) startFade(banks[1 - bank_], s, target, at);

    float* dl = dl_;
    float* dr = dr_;
    for (int f = 0; f < n; ++f) {
        dl[f] = histL_[(at + f - unsigned(delay_)) & MASK];
        dr[f] = histR_[(at + f - unsigned(delay_)) & MASK];
    }
    if (!fading_) {
        runMode(banks[bank_], mode_, s, l, r, dl, dr, l, r, n);
        return;
    }
    float* nl = nl_;
    float* nr = nr_;
    runMode(banks[1 - bank_], toMode_, s, l, r, dl, dr, nl, nr, n);
    runMode(banks[bank_], mode_, s, l, r, dl, dr, l, r, n);
    for (int f = 0; f < n; ++f) {
        fade_ = std::min(1.0, fade_ + step_);
        l[f] = float(double(l[f]) + (double(nl[f]) - double(l[f])) * fade_);
        r[f] = float(double(r[f]) + (double(nr[f]) - double(r[f])) * fade_);
    }
    if (fade_ >= 1) {
        mode_ = toMode_;
        bank_ = 1 - bank_;
        fading_ = false;
        fade_ = 0;
    }
}

// The bank the new mode runs on starts from silence WARM samples back and runs over the
// input since, up to the sample before `at`.
void ChannelRouter::startFade(Channel* bank, const Setting& s, int target, unsigned at) {
    bank[0].reset(s);
    bank[1].reset(s);
    float a[CHUNK], b[CHUNK];
    for (int done = 0; done < WARM; done += CHUNK) {
        const unsigned from = at - unsigned(WARM - done);
        for (int f = 0; f < CHUNK; ++f) {
            const float l = histL_[(from + f) & MASK], r = histR_[(from + f) & MASK];
            if (target == Stereo) {
                a[f] = l;
                b[f] = r;
            } else {
                a[f] = partOf(target, l, r);
            }
        }
        if (target == Stereo)
            Channel::processPair(bank[0], bank[1], a, b, CHUNK, s);
        else
            bank[0].process(a, CHUNK, s);
    }
    toMode_ = target;
    fading_ = true;
    fade_ = 0;
}

void ChannelRouter::runMode(Channel* bank, int mode, const Setting& s, const float* l,
                            const float* r, const float* dl, const float* dr, float* ol, float* orr,
                            int n) {
    if (mode == Stereo) {
        if (ol != l) std::copy(l, l + n, ol);
        if (orr != r) std::copy(r, r + n, orr);
        Channel::processPair(bank[0], bank[1], ol, orr, n, s);
        return;
    }
    float part[CHUNK];
    for (int f = 0; f < n; ++f) part[f] = partOf(mode, l[f], r[f]);
    bank[0].process(part, n, s);
    switch (mode) {
    case LeftOnly:
        std::copy(part, part + n, ol);
        std::copy(dr, dr + n, orr);
        return;
    case RightOnly:
        std::copy(dl, dl + n, ol);
        std::copy(part, part + n, orr);
        return;
    default:
        break;
    }
    // Mid or side: what the filters changed in the part, added to both delayed channels
    // (with the side's sign on the right).
    const double sign = mode == SideOnly ? -1.0 : 1.0;
    for (int f = 0; f < n; ++f) {
        const double change = double(part[f]) - double(partOf(mode, dl[f], dr[f]));
        ol[f] = float(double(dl[f]) + change);
        orr[f] = float(double(dr[f]) + sign * change);
    }
}

} // namespace oeq
