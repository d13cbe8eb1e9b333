// The audio processing loop seen from the host: layouts, widths, block sizes,
// activation, reset, the output glide and the parameter events of a block.
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <limits>
#include <vector>

#include "fixture.h"

using namespace oeqtest;
using oeqhost::PortSpec;
using oeqhost::Process;
using oeqhost::Width;

namespace {
// A running instance at 48 kHz with a boost on every band, so the output differs
// clearly from the input.
std::unique_ptr<oeqhost::Instance> running(uint32_t maxFrames = 256, double rate = 48000) {
    auto in = makeInstance();
    for (clap_id id : {0u, 2u, 5u, 8u, 11u}) setByFlush(*in, id, 3);
    EXPECT_TRUE(in->activate(rate, 1, maxFrames));
    EXPECT_TRUE(in->start());
    return in;
}

// Output channel c of port 0 after `blocks` blocks of noise (of p's size), the
// output of the last block only.
std::vector<float> lastOut(oeqhost::Instance& in, Process& p, int blocks, uint32_t c,
                           uint32_t seed = 7) {
    for (int b = 0; b < blocks; ++b) {
        fillNoise(p, &seed);
        in.process(p);
    }
    return std::vector<float>(p.out(0, c), p.out(0, c) + p.framesCount);
}
} // namespace

TEST(Process, MonoInputFeedsBothStereoOutputs) {
    auto mono = running();
    Process pm({{1}}, {{1}}, 256);
    auto ref = lastOut(*mono, pm, 3, 0);

    auto in = running();
    Process p({{1}}, {{2}}, 256);
    auto l = lastOut(*in, p, 3, 0);
    std::vector<float> r(p.out(0, 1), p.out(0, 1) + 256);
    EXPECT_EQ(l, ref);
    EXPECT_EQ(r, ref);
    EXPECT_NE(ref, std::vector<float>(p.in(0, 0), p.in(0, 0) + 256));
}

TEST(Process, StereoInputToMonoOutputCarriesTheLeftChannel) {
    auto st = running();
    Process ps({{2}}, {{2}}, 256);
    auto refL = lastOut(*st, ps, 3, 0);
    auto refR = std::vector<float>(ps.out(0, 1), ps.out(0, 1) + 256);
    EXPECT_NE(refL, refR);

    auto in = running();
    Process p({{2}}, {{1}}, 256);
    EXPECT_EQ(lastOut(*in, p, 3, 0), refL);
}

TEST(Process, ChannelsBeyondTheSecondCarryTheLeftChannel) {
    auto in = running();
    Process p({{2}}, {{3}}, 128);
    auto l = lastOut(*in, p, 2, 0);
    EXPECT_EQ(std::vector<float>(p.out(0, 2), p.out(0, 2) + 128), l);
}

TEST(Process, SixtyFourBitBuffersAreConvertedBothWays) {
    auto a = running();
    Process p32({{2}}, {{2}}, 256);
    auto ref = lastOut(*a, p32, 3, 1);

    auto b = running();
    Process p64({{2, Width::F64}}, {{2, Width::F64}}, 256);
    uint32_t seed = 7;
    for (int i = 0; i < 3; ++i) {
        fillNoise(p64, &seed);
        b->process(p64);
    }
    for (uint32_t f = 0; f < 256; ++f) ASSERT_EQ(p64.out64(0, 1)[f], double(ref[f])) << f;

    // Samples with more precision than single: the same output within float rounding.
    auto d32 = running(), d64 = running();
    Process q32({{2}}, {{2}}, 256), q64({{2, Width::F64}}, {{2, Width::F64}}, 256);
    for (int blk = 0; blk < 6; ++blk) {
        for (uint32_t c = 0; c < 2; ++c) {
            for (uint32_t f = 0; f < 256; ++f) {
                const double x = 0.4 * std::sin(0.0123 * (blk * 256 + f) * (c + 1)) + 1e-9 * f;
                q64.in64(0, c)[f] = x;
                q32.in(0, c)[f] = float(x);
            }
        }
        d32->process(q32);
        d64->process(q64);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t f = 0; f < 256; ++f)
                ASSERT_NEAR(q64.out64(0, c)[f], q32.out(0, c)[f], 1e-6) << blk << " " << f;
    }

    // 32-bit wins when the host offers both widths; the 64-bit buffer is left alone.
    auto c = running();
    Process pb({{2}}, {{2, Width::Both}}, 256);
    pb.clearOutputs(9.f);
    auto both = lastOut(*c, pb, 3, 1);
    EXPECT_EQ(both, ref);
    EXPECT_EQ(pb.out64(0, 1)[10], 9.0);
}

namespace {
// A host's sharing of buffers between the channels of a stereo block: which storage each
// of the left input, right input, left output and right output uses (0 and 1 are the
// two input buffers, 2 and 3 the two output buffers).
struct Sharing {
    const char* name;
    int buf[4];
};
const Sharing SHARINGS[] = {
    {"inputs share one buffer", {0, 0, 2, 3}},
    {"in place", {0, 1, 0, 1}},
    {"in place, crossed", {0, 1, 1, 0}},
    {"in place on the right", {0, 1, 2, 1}},
    {"left input is the right output", {0, 1, 2, 0}},
    {"inputs share one buffer, in place", {0, 0, 0, 2}},
    {"one buffer for everything", {0, 0, 0, 0}},
    {"outputs share one buffer", {0, 1, 2, 2}},
    {"inputs share one buffer, outputs another", {0, 0, 2, 2}},
};

template <class T> T* storage(Process& p, int i) {
    if constexpr (sizeof(T) == 8)
        return i < 2 ? p.in64(0, uint32_t(i)) : p.out64(0, uint32_t(i - 2));
    else
        return i < 2 ? p.in(0, uint32_t(i)) : p.out(0, uint32_t(i - 2));
}

template <class T> T** channels(clap_audio_buffer& b) {
    if constexpr (sizeof(T) == 8)
        return b.data64;
    else
        return b.data32;
}

// Blocks of noise through one instance with the host's buffers shared as `sh` from block
// `from` on (separate before), and through another with separate buffers holding the same
// samples: every output buffer must hold what the second gives for its channel (the
// right channel's, written last, when both outputs share one buffer).
template <class T> void checkSharing(const Sharing& sh, int from) {
    constexpr uint32_t N = 1500; // a work-buffer slice and a part of one
    const Width w = sizeof(T) == 8 ? Width::F64 : Width::F32;
    auto a = running(N), b = running(N);
    Process pa({{2, w}}, {{2, w}}, N), pb({{2, w}}, {{2, w}}, N);
    uint32_t seed = 5;
    for (int blk = 0; blk < 8; ++blk) {
        const bool shared = blk >= from;
        T* ptr[4];
        for (int i = 0; i < 4; ++i) ptr[i] = storage<T>(pa, shared ? sh.buf[i] : i);
        channels<T>(pa.inputs()[0])[0] = ptr[0];
        channels<T>(pa.inputs()[0])[1] = ptr[1];
        channels<T>(pa.outputs()[0])[0] = ptr[2];
        channels<T>(pa.outputs()[0])[1] = ptr[3];
        for (uint32_t f = 0; f < N; ++f) {
            float x[2];
            for (float& v : x) {
                seed = seed * 1664525u + 1013904223u;
                v = 0.5f * (float(seed >> 8) / float(1 << 24) * 2.f - 1.f);
            }
            const float right = ptr[1] == ptr[0] ? x[0] : x[1];
            storage<T>(pb, 0)[f] = ptr[0][f] = x[0];
            storage<T>(pb, 1)[f] = right;
            ptr[1][f] = right;
        }
        a->process(pa);
        b->process(pb);
        for (uint32_t c = 0; c < 2; ++c) {
            const T* want = storage<T>(pb, ptr[2] == ptr[3] ? 3 : int(2 + c));
            for (uint32_t f = 0; f < N; ++f)
                ASSERT_EQ(ptr[2 + c][f], want[f])
                    << sh.name << " from block " << from << ", " << sizeof(T) * 8 << " bits, block "
                    << blk << ", channel " << c << ", frame " << f;
        }
    }
}
} // namespace

// A host may hand two channels one buffer: a mono source on a stereo input, in-place
// processing, or both. Every such sharing gives the result of separate buffers holding
// the same samples, from the first block or from the middle of a stream, in 32 and in 64
// bits.
TEST(Process, SharedHostBuffersGiveTheResultOfSeparateOnes) {
    for (const Sharing& sh : SHARINGS) {
        for (int from : {0, 3}) {
            checkSharing<float>(sh, from);
            checkSharing<double>(sh, from);
        }
    }
}

TEST(Process, FrameCountZeroWritesNothingButAppliesEvents) {
    auto in = running();
    Process p({{2}}, {{2}}, 64);
    p.clearOutputs(7.f);
    p.framesCount = 0;
    p.inEvents.pushParam(15, -3);
    EXPECT_EQ(in->process(p), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(p.out(0, 0)[0], 7.f);
    EXPECT_EQ(p.out(0, 1)[63], 7.f);
    EXPECT_EQ(value(*in, 15), -3);
}

TEST(Process, MissingPortsOrBuffersGiveSilence) {
    auto in = running();
    // No input port: every output channel of every port is zeroed.
    Process noIn({}, {{2}, {1}}, 64);
    noIn.clearOutputs(5.f);
    EXPECT_EQ(in->process(noIn), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(noIn.out(0, 1)[3], 0.f);
    EXPECT_EQ(noIn.out(1, 0)[63], 0.f);
    // No output port: nothing to write, and nothing breaks.
    Process noOut({{2}}, {}, 64);
    EXPECT_EQ(in->process(noOut), CLAP_PROCESS_CONTINUE);

    // An input port without buffers reads as silence: zero in, zero out.
    auto fresh = running();
    Process empty({{2, Width::None}}, {{2}}, 64);
    empty.clearOutputs(5.f);
    EXPECT_EQ(fresh->process(empty), CLAP_PROCESS_CONTINUE);
    for (uint32_t f = 0; f < 64; ++f) ASSERT_EQ(empty.out(0, 0)[f], 0.f);
    // An input port that reports no channels is silence too.
    Process zeroCh({{2}}, {{2}}, 64);
    uint32_t seed = 3;
    fillNoise(zeroCh, &seed);
    zeroCh.inputs()[0].channel_count = 0;
    zeroCh.clearOutputs(5.f);
    fresh->process(zeroCh);
    EXPECT_EQ(zeroCh.out(0, 1)[40], 0.f);
    // An output port without buffers is skipped.
    Process outNone({{2}}, {{2, Width::None}}, 64);
    EXPECT_EQ(fresh->process(outNone), CLAP_PROCESS_CONTINUE);
}

// A host buffer whose channel pointer is null: that input channel reads as silence,
// that output channel is skipped, the others are processed as usual.
TEST(Process, NullChannelPointersAreChecked) {
    auto in = running();
    Process p({{2}}, {{2}}, 64);
    uint32_t seed = 9;
    fillNoise(p, &seed);
    p.clearOutputs(5.f);
    float* right = p.out(0, 1);
    p.inputs()[0].data32[1] = nullptr;
    p.outputs()[0].data32[1] = nullptr;
    EXPECT_EQ(in->process(p), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(right[10], 5.f) << "the output channel without a pointer is left alone";
    bool sound = false;
    for (uint32_t f = 0; f < 64; ++f) {
        ASSERT_TRUE(std::isfinite(p.out(0, 0)[f]));
        sound |= p.out(0, 0)[f] != 0.f;
    }
    EXPECT_TRUE(sound);
    // The same with 64-bit buffers, and with the first channel missing.
    Process q({{2, Width::F64}}, {{2, Width::F64}}, 64);
    fillNoise(q, &seed);
    q.inputs()[0].data64[0] = nullptr;
    q.outputs()[0].data64[0] = nullptr;
    EXPECT_EQ(in->process(q), CLAP_PROCESS_CONTINUE);
    for (uint32_t f = 0; f < 64; ++f) ASSERT_TRUE(std::isfinite(q.out64(0, 1)[f]));
}

// A block longer than the host announced (and than the work buffers) sounds exactly as
// the same audio in blocks of the announced size, its events taking effect at its
// start: here the output level and a band gain glide through it. So does a block of
// any length after an activation that announced UINT32_MAX frames.
TEST(Process, LongBlocksSoundAsTheSameAudioInAnnouncedBlocks) {
    constexpr uint32_t LONG = 9000, SHORT = 64; // 140 short blocks and a last one of 40
    Process ref({{2}}, {{2}}, SHORT);
    for (uint32_t announced : {SHORT, UINT32_MAX}) {
        auto a = running(announced);
        auto b = running(SHORT);
        Process p({{2}}, {{2}}, LONG);
        for (int round = 0; round < 2; ++round) {
            uint32_t seed = 17 + round;
            fillNoise(p, &seed);
            p.inEvents.clear();
            p.inEvents.pushParam(15, round ? 0 : -9);
            p.inEvents.pushParam(5, round ? -4 : 2);
            a->process(p);
            for (uint32_t from = 0; from < LONG; from += SHORT) {
                ref.framesCount = std::min(SHORT, LONG - from);
                ref.inEvents.clear();
                if (from == 0)
                    for (uint32_t i = 0; i < p.inEvents.size(); ++i)
                        ref.inEvents.push(p.inEvents.at(i));
                for (uint32_t c = 0; c < 2; ++c)
                    std::copy(p.in(0, c) + from, p.in(0, c) + from + ref.framesCount, ref.in(0, c));
                b->process(ref);
                for (uint32_t c = 0; c < 2; ++c)
                    for (uint32_t f = 0; f < ref.framesCount; ++f)
                        ASSERT_EQ(p.out(0, c)[from + f], ref.out(0, c)[f])
                            << announced << ", round " << round << ", frame " << from + f;
            }
        }
    }
}

TEST(Process, InactiveInstanceIsSilentButTakesEvents) {
    auto in = makeInstance(misuse()); // processes while inactive, on purpose
    Process p({{2}}, {{2}}, 64);
    uint32_t seed = 5;
    fillNoise(p, &seed);
    p.clearOutputs(1.f);
    p.inEvents.pushParam(0, 4);
    in->process(p);
    EXPECT_EQ(p.out(0, 0)[10], 0.f);
    EXPECT_EQ(value(*in, 0), 4);

    // Active, then deactivated: silence; activated again: sound.
    ASSERT_TRUE(in->activate(48000, 1, 64));
    ASSERT_TRUE(in->start());
    p.inEvents.clear();
    for (int b = 0; b < 4; ++b) in->process(p);
    EXPECT_NE(p.out(0, 0)[10], 0.f);
    in->deactivate();
    in->process(p);
    for (uint32_t f = 0; f < 64; ++f) ASSERT_EQ(p.out(0, 1)[f], 0.f);
    ASSERT_TRUE(in->activate(48000, 1, 64));
    ASSERT_TRUE(in->start());
    for (int b = 0; b < 4; ++b) in->process(p);
    EXPECT_NE(p.out(0, 1)[10], 0.f);
}

// After a reset (or start_processing) the next block starts from cleared filters
// with the output gain at its target: exactly like the first block of a fresh
// instance with the same values.
TEST(Process, ResetStartsLikeAFreshInstance) {
    for (bool viaStart : {false, true}) {
        auto fresh = running();
        setByFlush(*fresh, 15, -6);
        Process pf({{2}}, {{2}}, 256);
        auto ref = lastOut(*fresh, pf, 1, 0, 99);

        auto in = running();
        Process p({{2}}, {{2}}, 256);
        lastOut(*in, p, 5, 0, 1234);
        p.inEvents.pushParam(15, -6);
        if (viaStart) {
            in->stop();
            in->start();
        } else {
            in->reset();
        }
        EXPECT_EQ(lastOut(*in, p, 1, 0, 99), ref) << (viaStart ? "start" : "reset");
    }
}

// The output level glides with a 20 ms one-pole: gain(n) = T + (G0 - T)(1 - a)^(n+1)
// with a = 1 - exp(-1 / (0.02 * rate)), at any rate (in blocks of 20 ms: 20 frames at
// 1 kHz, 40000 at 2 MHz).
TEST(Process, OutputLevelGlidesWithTwentyMilliseconds) {
    for (double rate : {48000.0, 1000.0, 2e6}) {
        const uint32_t N = uint32_t(0.02 * rate);
        auto in = makeInstance();
        ASSERT_TRUE(in->activate(rate, 1, N));
        ASSERT_TRUE(in->start());
        Process p({{1}}, {{1}}, N);
        std::fill(p.in(0, 0), p.in(0, 0) + N, 0.25f);
        for (int b = 0; b < 10; ++b) in->process(p); // the flat EQ settles on the DC level
        const double settled = p.out(0, 0)[N - 1];
        EXPECT_NEAR(settled, 0.25, 0.25 * 0.002) << rate;

        p.inEvents.pushParam(15, 6);
        in->process(p);
        p.inEvents.clear();
        const double T = std::pow(10.0, 6 / 20.0), a = 1 - std::exp(-1 / (0.02 * rate));
        for (uint32_t n : {0u, N / 96, N / 10, N / 2, N - 1}) {
            double g = T + (1 - T) * std::pow(1 - a, n + 1);
            EXPECT_NEAR(p.out(0, 0)[n] / settled, g, 2e-6) << rate << " Hz, " << n;
        }
        // After 20 ms the gain has gone 1 - 1/e of the way.
        EXPECT_NEAR((p.out(0, 0)[N - 1] / settled - 1) / (T - 1), 1 - std::exp(-1.0), 1e-3) << rate;

        // A reset starts the next block at the new level at once (read past the filters'
        // cleared history: 190 samples).
        p.inEvents.pushParam(15, -6);
        in->reset();
        for (uint32_t b = 0; b < 2 + 200 / N; ++b) in->process(p);
        EXPECT_NEAR(p.out(0, 0)[0] / settled, std::pow(10.0, -6 / 20.0), 1e-4) << rate;
    }
}

TEST(Process, ParameterEventsAreClampedAndFiltered) {
    auto in = makeInstance();
    ASSERT_TRUE(in->activate(48000, 1, 16));
    ASSERT_TRUE(in->start());
    Process p({{2}}, {{2}}, 16);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    p.inEvents.pushParam(0, 7);          // above max: 5
    p.inEvents.pushParam(15, -100);      // below min: -24
    p.inEvents.pushParam(3, nan);        // not a number: ignored
    p.inEvents.pushParam(4, -inf);       // not finite: ignored
    p.inEvents.pushParam(1, 2.7);        // switches are stored unrounded
    p.inEvents.pushParam(2, 1, 0, 1);    // another event space: skipped
    p.inEvents.pushParam(16, 1);         // no such parameter: skipped
    p.inEvents.pushParam(0xFFFFFFFF, 1); // CLAP_INVALID_ID
    p.inEvents.pushParamMod(5, 2.0);     // modulation: skipped
    p.inEvents.pushParam(6, 1, 15);      // the time inside the block is ignored
    p.inEvents.pushParam(6, 2, 3);       // ... and the last event wins
    clap_event_param_gesture g{
        {sizeof g, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_GESTURE_BEGIN, 0}, 8};
    p.inEvents.push(&g.header);
    clap_event_note note{
        {sizeof note, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0}, -1, 0, 0, 60, 1.0};
    p.inEvents.push(&note.header);
    in->process(p);
    EXPECT_EQ(value(*in, 0), 5);
    EXPECT_EQ(value(*in, 15), -24);
    EXPECT_EQ(value(*in, 3), 5); // unchanged
    EXPECT_EQ(value(*in, 4), 5);
    EXPECT_EQ(value(*in, 1), 2.7);
    EXPECT_EQ(value(*in, 2), 0);
    EXPECT_EQ(value(*in, 5), 0);
    EXPECT_EQ(value(*in, 6), 2);
    EXPECT_EQ(value(*in, 8), 0);
    // A null event list is fine too.
    p.nullInEvents = true;
    p.nullOutEvents = true;
    EXPECT_EQ(in->process(p), CLAP_PROCESS_CONTINUE);
}

// One corrupt automation point (not a number, or infinite) leaves the parameter as it
// was, in a block and in a flush alike; the next good value still applies.
TEST(Process, NonFiniteValueEventsAreIgnored) {
    auto in = makeInstance();
    Process p({{2}}, {{2}}, 16);
    setByFlush(*in, 15, -6);
    ASSERT_TRUE(in->activate(48000, 1, 16));
    ASSERT_TRUE(in->start());
    for (double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        p.inEvents.clear();
        p.inEvents.pushParam(15, bad);
        in->process(p);
        EXPECT_EQ(value(*in, 15), -6) << bad;
        setByFlush(*in, 15, bad);
        EXPECT_EQ(value(*in, 15), -6) << bad;
    }
    p.inEvents.clear();
    p.inEvents.pushParam(15, std::numeric_limits<double>::quiet_NaN());
    p.inEvents.pushParam(15, 3);
    in->process(p);
    EXPECT_EQ(value(*in, 15), 3);
}

namespace {
// An input event list whose every event lives in a heap block of exactly the size its
// header gives, so that a read past that size is a heap overflow AddressSanitizer
// reports. `spare` adds bytes behind the header's size (a whole record whose header
// claims less).
struct ExactEvents {
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    clap_input_events list{this, size, get};
    void push(const clap_event_param_value& ev, size_t spare = 0) {
        blocks.emplace_back(new unsigned char[ev.header.size + spare]);
        std::memcpy(blocks.back().get(), &ev, std::min<size_t>(ev.header.size + spare, sizeof ev));
    }
    static uint32_t size(const clap_input_events* l) {
        return uint32_t(static_cast<const ExactEvents*>(l->ctx)->blocks.size());
    }
    static const clap_event_header* get(const clap_input_events* l, uint32_t i) {
        auto self = static_cast<const ExactEvents*>(l->ctx);
        return i < self->blocks.size()
                   ? reinterpret_cast<const clap_event_header*>(self->blocks[i].get())
                   : nullptr;
    }
};

clap_event_param_value valueEvent(uint32_t size, clap_id id, double v) {
    clap_event_param_value ev{};
    ev.header = {size, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    ev.param_id = id;
    ev.note_id = ev.port_index = ev.channel = ev.key = -1;
    ev.value = v;
    return ev;
}
} // namespace

// A value event is read only as far as its header's size: one shorter than a value
// event's record is skipped, in a block and in a flush, and the events after it still
// apply.
TEST(Process, ShortValueEventsAreSkipped) {
    auto in = makeInstance();
    ASSERT_TRUE(in->activate(48000, 1, 16));
    ASSERT_TRUE(in->start());
    Process p({{2}}, {{2}}, 16);
    constexpr uint32_t HEADER = sizeof(clap_event_header);
    constexpr uint32_t FULL = sizeof(clap_event_param_value);
    for (bool flush : {false, true}) {
        ExactEvents ev;
        ev.push(valueEvent(HEADER, 15, -6));               // the header alone
        ev.push(valueEvent(HEADER, 14, 2), FULL - HEADER); // a whole record claiming less
        ev.push(valueEvent(FULL - 1, 13, 0), 1);           // one byte short
        ev.push(valueEvent(FULL, 0, flush ? 2 : 3));       // a good one after them
        if (flush) {
            oeqhost::OutputEvents out;
            params(*in)->flush(in->plugin(), &ev.list, out.list());
        } else {
            clap_process rec = *p.record();
            rec.in_events = &ev.list;
            in->plugin()->process(in->plugin(), &rec);
        }
        EXPECT_EQ(value(*in, 15), 0) << flush;
        EXPECT_EQ(value(*in, 14), 1) << flush;
        EXPECT_EQ(value(*in, 13), 1) << flush;
        EXPECT_EQ(value(*in, 0), flush ? 2 : 3) << flush;
    }
}

// The host's flush applies events while the instance is inactive, and sends nothing
// of its own when the editor has queued nothing.
TEST(Process, FlushAppliesEvents) {
    auto in = makeInstance();
    oeqhost::InputEvents ev;
    ev.pushParam(9, 11);
    ev.pushParam(13, 0.25);
    oeqhost::OutputEvents out;
    params(*in)->flush(in->plugin(), ev.list(), out.list());
    EXPECT_EQ(value(*in, 9), 10);
    EXPECT_EQ(value(*in, 13), 0.25);
    EXPECT_EQ(out.attempts, 0u);
    params(*in)->flush(in->plugin(), nullptr, nullptr);
}

// Every output sample stays finite, whatever the input and the settings.
TEST(Process, ExtremeInputStaysFinite) {
    auto in = running(512);
    for (clap_id id : {0u, 2u, 5u, 8u, 11u}) setByFlush(*in, id, 5);
    setByFlush(*in, 14, 2);
    setByFlush(*in, 15, 24);
    Process p({{2}}, {{2}}, 512);
    uint32_t seed = 11;
    for (int b = 0; b < 20; ++b) {
        fillNoise(p, &seed, 1e4f);
        p.in(0, 0)[b] = 1e-42f; // a denormal
        in->process(p);
        for (uint32_t f = 0; f < 512; ++f) ASSERT_TRUE(std::isfinite(p.out(0, 0)[f]));
    }
}

// Each block runs with flush-to-zero and denormals-are-zero (a denormal input then
// reads as 0 and the flat equaliser outputs exact zeros), and the caller's
// floating-point mode is back in place afterwards, on every path.
TEST(Process, DenormalModeIsSetForTheBlockAndRestored) {
    // The control bits only: the six low bits are sticky exception flags that any
    // arithmetic of the test itself may raise.
    const unsigned callerMode = _mm_getcsr() & ~0x8040u & ~0x3Fu; // without FTZ and DAZ
    _mm_setcsr(callerMode);
    auto mode = [] { return _mm_getcsr() & ~0x3Fu; };
    auto in = makeInstance(misuse()); // the inactive path below, on purpose
    ASSERT_TRUE(in->activate(48000, 1, 256));
    ASSERT_TRUE(in->start());
    Process p({{2}}, {{2}}, 256);
    std::fill(p.in(0, 0), p.in(0, 0) + 256, 1e-39f);
    std::fill(p.in(0, 1), p.in(0, 1) + 256, 1e-39f);
    for (int b = 0; b < 3; ++b) {
        in->process(p);
        EXPECT_EQ(mode(), callerMode);
    }
    for (uint32_t f = 0; f < 256; ++f) ASSERT_EQ(p.out(0, 0)[f], 0.f) << f;
    // The inactive path restores it as well.
    in->deactivate();
    in->process(p);
    EXPECT_EQ(mode(), callerMode);
}
