/*
 * Plays an audio file through the plugin instance block by block and gives the analyser the mono
 * input and output, batched into chunks of at least one editor tick. The file's rate is used to
 * activate the instance and is set on the analyser before any audio flows. The instance is stopped
 * and deactivated once the file runs out.
 */
#include "tools/analyser_feed.h"

#include "tools/audiofile.h"

#include <cmath>
#include <vector>

namespace oeqtool {
namespace {

constexpr uint32_t BLOCK = 512;
constexpr double TICK_S = 0.033;

// The mono sum of channels l and r (r null for one channel) appended to v.
void appendMono(std::vector<float>& v, const float* l, const float* r, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) v.push_back(r ? 0.5f * (l[i] + r[i]) : l[i]);
}

} // namespace

bool feedAnalyser(Equaliser& eq, const std::string& path, oeqgui::Analyser& a, int width,
                  std::string& err) {
    AudioReader file;
    if (!file.open(path, err)) return false;
    const int ch = file.channels();
    oeqhost::Instance& inst = eq.instance();
    eq.configurePorts(ch);
    if (!inst.activate(file.rate(), 1, BLOCK) || !inst.start()) {
        err = "the plugin could not be activated at " + std::to_string(file.rate()) + " Hz";
        return false;
    }
    a.setRate(file.rate());
    // At 48000 Hz a tick is lround(1584.0) = 1584 frames, so a batch fires after four 512-frame
    // blocks (2048 frames); three blocks give only 1536.
    const size_t perTick = size_t(std::lround(file.rate() * TICK_S));
    oeqhost::Process p({{uint32_t(ch)}}, {{uint32_t(ch)}}, BLOCK);
    std::vector<float> frames(size_t(BLOCK) * size_t(ch)), in, out;
    while (size_t n = file.read(frames.data(), BLOCK)) {
        for (size_t f = 0; f < n; ++f)
            for (int c = 0; c < ch; ++c) {
                const float x = frames[f * size_t(ch) + size_t(c)];
                // Non-finite samples are replaced with silence before the plugin processes them.
                p.in(0, uint32_t(c))[f] = std::isfinite(x) ? x : 0.f;
            }
        p.framesCount = uint32_t(n);
        inst.process(p);
        const bool stereo = ch > 1;
        appendMono(in, p.in(0, 0), stereo ? p.in(0, 1) : nullptr, uint32_t(n));
        appendMono(out, p.out(0, 0), stereo ? p.out(0, 1) : nullptr, uint32_t(n));
        if (in.size() >= perTick) {
            a.push(in.data(), out.data(), in.size());
            // The tick is stretched to the frames actually pushed: 2048 frames at 1584 per tick
            // give 0.033 × 2048 / 1584 ≈ 0.0427 s.
            a.tick(TICK_S * double(in.size()) / double(perTick), width);
            in.clear();
            out.clear();
        }
    }
    // A final batch shorter than a tick still reaches the analyser, with a proportionally shorter
    // tick.
    if (!in.empty()) {
        a.push(in.data(), out.data(), in.size());
        a.tick(TICK_S * double(in.size()) / double(perTick), width);
    }
    inst.stop();
    inst.deactivate();
    return true;
}

} // namespace oeqtool
