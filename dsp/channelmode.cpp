#include "dsp/channelmode.h"

#include <algorithm>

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
// A non-finite sample becomes silence, as the channels take it, so the part passed by
// also stays finite (x - x is 0 for a finite x, not-a-number otherwise).
void finiteOnly(float* p, int n) {
    for (int f = 0; f < n; ++f) p[f] = p[f] - p[f] == 0.f ? p[f] : 0.f;
}

// n samples into and out of a history ring from position at (masked), in at most two
// contiguous pieces.
void ringWrite(std::vector<float>& ring, unsigned at, const float* src, int n) {
    const unsigned i = at & MASK;
    const int first = std::min(n, int(ChannelRouter::HISTORY - i));
    std::copy(src, src + first, ring.begin() + i);
    std::copy(src + first, src + n, ring.begin());
}
void ringRead(const std::vector<float>& ring, unsigned at, float* dst, int n) {
    const unsigned i = at & MASK;
    const int first = std::min(n, int(ChannelRouter::HISTORY - i));
    std::copy(ring.begin() + i, ring.begin() + i + first, dst);
    std::copy(ring.begin(), ring.begin() + (n - first), dst + first);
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
    finiteOnly(l, n);
    finiteOnly(r, n);
    ringWrite(histL_, at, l, n);
    ringWrite(histR_, at, r, n);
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
    ringRead(histL_, at - unsigned(delay_), dl, n);
    ringRead(histR_, at - unsigned(delay_), dr, n);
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
    switch (mode) {
    case Stereo:
        if (ol != l) std::copy(l, l + n, ol);
        if (orr != r) std::copy(r, r + n, orr);
        Channel::processPair(bank[0], bank[1], ol, orr, n, s);
        return;
    case LeftOnly:
        if (ol != l) std::copy(l, l + n, ol);
        bank[0].process(ol, n, s);
        std::copy(dr, dr + n, orr);
        return;
    case RightOnly:
        if (orr != r) std::copy(r, r + n, orr);
        bank[0].process(orr, n, s);
        std::copy(dl, dl + n, ol);
        return;
    default:
        break;
    }
    // Mid or side: what the filters changed in the part is added to both delayed
    // channels (with the side's sign on the right). Out of circuit the channel hands the
    // part back delayed, bit for bit, so the change is exactly zero.
    float part[CHUNK];
    if (mode == MidOnly) {
        for (int f = 0; f < n; ++f) part[f] = (l[f] + r[f]) * 0.5f;
        bank[0].process(part, n, s);
        for (int f = 0; f < n; ++f) {
            const float change = part[f] - (dl[f] + dr[f]) * 0.5f;
            ol[f] = dl[f] + change;
            orr[f] = dr[f] + change;
        }
    } else {
        for (int f = 0; f < n; ++f) part[f] = (l[f] - r[f]) * 0.5f;
        bank[0].process(part, n, s);
        for (int f = 0; f < n; ++f) {
            const float change = part[f] - (dl[f] - dr[f]) * 0.5f;
            ol[f] = dl[f] + change;
            orr[f] = dr[f] - change;
        }
    }
}

} // namespace oeq
