#include "tools/demo.h"

#include "tools/noise.h"

#include <cmath>
#include <algorithm>
#include <cstdint>

namespace oeqtool {
namespace {

constexpr double PI = 3.14159265358979323846;

// Equal-tempered frequency of a MIDI note number (69 is A4 = 440 Hz).
double hz(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Saw-like tone from six harmonics of falling strength, at phase t seconds.
double pad(double f, double t) {
    double v = 0;
    for (int k = 1; k <= 6; ++k) v += std::sin(2 * PI * f * k * t) / (k * k * 0.5 + 0.5);
    return v;
}

} // namespace

std::vector<float> demoSignal(double rate, double seconds) {
    const size_t n = size_t(rate * seconds);
    std::vector<float> out(2 * n);
    // A minor, F major, C major, G major: bass root and three chord tones (MIDI notes).
    const int chords[4][4] = {
        {45, 57, 60, 64}, {41, 57, 60, 65}, {48, 55, 60, 64}, {43, 55, 59, 62}};
    const double chordLen = seconds / 4, beat = 0.5; // seconds
    Pink pinkL(0x1234567u), pinkR(0x7654321u);
    Noise hat(0x2468aceu);
    double hatHp = 0; // previous hat sample, for a first difference (a gentle high-pass)
    double peak = 0;
    std::vector<double> buf(2 * n);
    for (size_t i = 0; i < n; ++i) {
        double t = i / rate;
        int c = std::min(3, int(t / chordLen));
        double tc = t - c * chordLen;   // time into the chord
        double tb = std::fmod(t, beat); // time into the beat
        double env = std::min(1.0, tc / 0.08) * (0.6 + 0.4 * std::exp(-tc / 0.7));
        env *= std::min(1.0, (chordLen - tc) / 0.05); // no click at the chord change
        double l = 0, r = 0;
        for (int k = 1; k < 4; ++k) { // pad, detuned apart between the channels for width
            double f = hz(chords[c][k]);
            l += 0.10 * env * pad(f * 0.999, t);
            r += 0.10 * env * pad(f * 1.001, t + 0.003 * k);
        }
        double bass = 0.30 * std::exp(-tb / 0.35) * std::min(1.0, tb / 0.005) *
                      (std::sin(2 * PI * hz(chords[c][0]) * t) +
                       0.3 * std::sin(4 * PI * hz(chords[c][0]) * t));
        // Kick: a sine sweeping down from 120 Hz towards 45 Hz, phase integrated exactly.
        double kf0 = 120, kf1 = 45, kTau = 0.04;
        double kPhase = 2 * PI * (kf1 * tb + (kf0 - kf1) * kTau * (1 - std::exp(-tb / kTau)));
        double kick = 0.45 * std::exp(-tb / 0.15) * std::sin(kPhase);
        // Hi-hat on the off-beats: differenced white noise with a 30 ms decay.
        double toff = std::fmod(t + beat / 2, beat);
        double w = hat.white();
        double h = 0.12 * std::exp(-toff / 0.03) * (w - hatHp);
        hatHp = w;
        l += bass + kick + 0.8 * h + 0.03 * 0.11 * pinkL.next();
        r += bass + kick + 1.0 * h + 0.03 * 0.11 * pinkR.next();
        double fade = std::min(1.0, std::min(t, seconds - t) / 0.01); // 10 ms fades
        buf[2 * i] = l * fade;
        buf[2 * i + 1] = r * fade;
        peak = std::max(peak, std::max(std::fabs(buf[2 * i]), std::fabs(buf[2 * i + 1])));
    }
    double g = peak > 0 ? 0.5011872336 / peak : 0; // -6 dBFS
    for (size_t i = 0; i < 2 * n; ++i) out[i] = float(buf[i] * g);
    return out;
}

} // namespace oeqtool
