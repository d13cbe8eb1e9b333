// The single component: its faces, buses and arrangements, activation and latency,
// processing in 32 and 64 bits, and calls a host should not make.
#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <vector>

#include "fixture.h"

using namespace oeqvsttest;
using Steinberg::kInvalidArgument;
using Steinberg::kResultFalse;
using Steinberg::kResultTrue;

TEST(Component, OneObjectWithAllFaces) {
    auto p = makePlugin();
    void* obj = nullptr;
    ASSERT_EQ(p->component->queryInterface(Vst::IProcessContextRequirements::iid, &obj), kResultOk);
    auto* req = static_cast<Vst::IProcessContextRequirements*>(obj);
    EXPECT_EQ(req->getProcessContextRequirements(), 0u);
    req->release();
    // The controller is the component itself: no separate controller class.
    Steinberg::TUID cid;
    EXPECT_NE(p->component->getControllerClassId(cid), kResultOk);
    EXPECT_NE(p->component->queryInterface(Vst::IConnectionPoint::iid, &obj), kResultOk);
    EXPECT_EQ(obj, nullptr);
}

TEST(Component, MainStereoBuses) {
    auto p = makePlugin();
    Vst::IComponent* c = p->component;
    EXPECT_EQ(c->getBusCount(Vst::kAudio, Vst::kInput), 1);
    EXPECT_EQ(c->getBusCount(Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ(c->getBusCount(Vst::kEvent, Vst::kInput), 0);
    Vst::BusInfo bus;
    ASSERT_EQ(c->getBusInfo(Vst::kAudio, Vst::kOutput, 0, bus), kResultOk);
    EXPECT_EQ(bus.channelCount, 2);
    EXPECT_EQ(bus.busType, Vst::kMain);
    EXPECT_EQ(bus.flags, uint32(Vst::BusInfo::kDefaultActive));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(bus.name)), u"Output");
    EXPECT_EQ(c->getBusInfo(Vst::kAudio, Vst::kInput, 1, bus), kInvalidArgument);
    EXPECT_EQ(c->getBusInfo(Vst::kEvent, Vst::kInput, 0, bus), kInvalidArgument);
    EXPECT_EQ(c->activateBus(Vst::kAudio, Vst::kInput, 0, true), kResultOk);
    EXPECT_EQ(c->activateBus(Vst::kEvent, Vst::kInput, 0, true), kInvalidArgument);
}

TEST(Component, MonoOrStereoArrangementsWhileInactive) {
    auto p = makePlugin();
    Vst::IAudioProcessor* a = p->processor;
    Vst::SpeakerArrangement arr = 0;
    ASSERT_EQ(a->getBusArrangement(Vst::kInput, 0, arr), kResultTrue);
    EXPECT_EQ(arr, Vst::SpeakerArr::kStereo);
    const struct {
        Vst::SpeakerArrangement in, out;
        tresult result;
        Vst::SpeakerArrangement afterIn, afterOut;
    } cases[] = {
        {Vst::SpeakerArr::kMono, Vst::SpeakerArr::kMono, kResultTrue, Vst::SpeakerArr::kMono,
         Vst::SpeakerArr::kMono},
        {Vst::SpeakerArr::kMono, Vst::SpeakerArr::kStereo, kResultTrue, Vst::SpeakerArr::kMono,
         Vst::SpeakerArr::kStereo},
        {Vst::SpeakerArr::k51, Vst::SpeakerArr::kStereo, kResultFalse, Vst::SpeakerArr::kMono,
         Vst::SpeakerArr::kStereo},
        {Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, kResultTrue, Vst::SpeakerArr::kStereo,
         Vst::SpeakerArr::kStereo},
        {Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereoSurround, kResultFalse,
         Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo},
    };
    for (auto cs : cases) {
        Vst::SpeakerArrangement in = cs.in, out = cs.out;
        EXPECT_EQ(a->setBusArrangements(&in, 1, &out, 1), cs.result)
            << std::hex << cs.in << " " << cs.out;
        a->getBusArrangement(Vst::kInput, 0, in);
        a->getBusArrangement(Vst::kOutput, 0, out);
        EXPECT_EQ(in, cs.afterIn);
        EXPECT_EQ(out, cs.afterOut);
    }
    Vst::BusInfo bus;
    Vst::SpeakerArrangement mono = Vst::SpeakerArr::kMono;
    ASSERT_EQ(a->setBusArrangements(&mono, 1, &mono, 1), kResultTrue);
    p->component->getBusInfo(Vst::kAudio, Vst::kInput, 0, bus);
    EXPECT_EQ(bus.channelCount, 1);
    // Wrong bus counts, null lists, and any change while active are refused.
    EXPECT_EQ(a->setBusArrangements(&mono, 2, &mono, 1), kResultFalse);
    EXPECT_EQ(a->setBusArrangements(nullptr, 1, &mono, 1), kInvalidArgument);
    ASSERT_TRUE(p->start(48000, 256));
    Vst::SpeakerArrangement st = Vst::SpeakerArr::kStereo;
    EXPECT_EQ(a->setBusArrangements(&st, 1, &st, 1), kResultFalse);
    // A mono block is processed as such: the output carries the filtered input.
    oeqvsthost::Block b(1, 1, 256);
    b.in(0)[0] = 1;
    ASSERT_EQ(p->process(b.data()), kResultOk);
    EXPECT_GT(std::abs(b.out(0)[63]), 0.5f);
}

namespace {
// Sample index of the largest output magnitude of an impulse at sample 0.
int impulsePeak(oeqvsthost::Plugin& p, double rate, bool f64) {
    EXPECT_TRUE(p.start(rate, 512, f64));
    oeqvsthost::Block b(2, 2, 512, f64);
    for (int c = 0; c < 2; ++c) {
        if (f64)
            b.in64(c)[0] = 1;
        else
            b.in(c)[0] = 1;
    }
    EXPECT_EQ(p.process(b.data()), kResultOk);
    int best = -1;
    double peak = 0;
    for (int i = 0; i < 512; ++i) {
        const double y = f64 ? b.out64(1)[i] : b.out(1)[i];
        if (std::abs(y) > peak) peak = std::abs(y), best = i;
    }
    p.stop();
    return best;
}
} // namespace

TEST(Component, ImpulseLatencyAndRestartFollowTheRate) {
    auto p = makePlugin();
    EXPECT_EQ(p->processor->getLatencySamples(), 63u); // never activated
    EXPECT_EQ(p->processor->canProcessSampleSize(Vst::kSample32), kResultTrue);
    EXPECT_EQ(p->processor->canProcessSampleSize(Vst::kSample64), kResultTrue);
    EXPECT_EQ(p->processor->canProcessSampleSize(7), kResultFalse);
    const struct {
        double rate;
        bool f64;
        uint32 latency;
        bool restart;
    } cases[] = {{48000, false, 63, false}, {96000, false, 0, true},   {96000, true, 0, false},
                 {48000, true, 63, true},   {44100, false, 63, false}, {88200, true, 0, true}};
    for (auto cs : cases) {
        p->handler.calls.clear();
        EXPECT_EQ(impulsePeak(*p, cs.rate, cs.f64), int(cs.latency)) << cs.rate << " " << cs.f64;
        EXPECT_EQ(p->processor->getLatencySamples(), cs.latency);
        EXPECT_EQ(p->handler.restartFlags(), cs.restart ? Vst::kLatencyChanged : 0) << cs.rate;
    }
}

// The host's 64-bit blocks (kSample64) reach the plugin as 64-bit buffers and sound as
// the same audio in 32 bits, within float rounding.
TEST(Component, SixtyFourBitBlocksSoundAsThirtyTwoBitOnes) {
    auto p32 = makePlugin(), p64 = makePlugin();
    ASSERT_TRUE(p32->start(48000, 512, false));
    ASSERT_TRUE(p64->start(48000, 512, true));
    oeqvsthost::Block b32(2, 2, 512), b64(2, 2, 512, true);
    oeqvsthost::ParamChanges gain; // a Mid 2 boost in the first block
    gain.add(5, 0, 0.8);
    double diff = 0, level = 0;
    for (int blk = 0; blk < 8; ++blk) {
        for (int c = 0; c < 2; ++c) {
            for (int f = 0; f < 512; ++f) {
                const double x = 0.4 * std::sin(0.0123 * (blk * 512 + f) * (c + 1)) + 1e-9 * f;
                b64.in64(c)[f] = x;
                b32.in(c)[f] = float(x);
            }
        }
        ASSERT_EQ(p32->process(b32.data(blk ? nullptr : &gain)), kResultOk);
        ASSERT_EQ(p64->process(b64.data(blk ? nullptr : &gain)), kResultOk);
        for (int c = 0; c < 2; ++c) {
            for (int f = 0; f < 512; ++f) {
                diff = std::max(diff, std::fabs(b64.out64(c)[f] - b32.out(c)[f]));
                level = std::max(level, std::fabs(b64.out64(c)[f]));
            }
        }
    }
    EXPECT_LT(diff, 1e-6);
    EXPECT_GT(level, 0.3);
}

// A host may announce the largest block size it can name: activation still succeeds
// (the plugin's memory does not follow it), and a long block is processed whole.
TEST(Component, LargestAnnouncedBlockSize) {
    auto p = makePlugin();
    ASSERT_TRUE(p->start(48000, INT32_MAX));
    oeqvsthost::Block b(2, 2, 20000);
    b.in(0)[0] = b.in(1)[0] = 1;
    b.in(0)[19000] = b.in(1)[19000] = 1;
    ASSERT_EQ(p->process(b.data()), kResultOk);
    EXPECT_GT(std::fabs(b.out(1)[63]), 0.5f);
    EXPECT_GT(std::fabs(b.out(1)[19063]), 0.5f);
}

TEST(Component, DefinedAnswersToCallsOutOfOrder) {
    auto p = makePlugin();
    oeqvsthost::Block b(2, 2, 64);
    b.out(0)[3] = 5;
    EXPECT_NE(p->process(b.data()), kResultOk); // not active: silence
    EXPECT_EQ(b.out(0)[3], 0.f);
    EXPECT_NE(p->processor->setProcessing(true), kResultOk);
    Vst::ProcessSetup bad{Vst::kRealtime, Vst::kSample32, 0, 48000};
    EXPECT_NE(p->processor->setupProcessing(bad), kResultOk);
    // Rates below 1 kHz or above 2 MHz, down to 1 Hz and up to 1e300, or not a finite
    // number, are refused; every rate between is taken, in either sample size, and the
    // plugin activates and sounds at it.
    for (double rate : {1.0, 50.0, 999.0, 999.999, 2000000.01, 2.1e6, 1e300, 5e-324, -48000.0,
                        double(NAN), double(INFINITY), -double(INFINITY)}) {
        for (auto size : {Vst::kSample32, Vst::kSample64}) {
            Vst::ProcessSetup r{Vst::kRealtime, size, 64, rate};
            EXPECT_NE(p->processor->setupProcessing(r), kResultOk) << rate;
        }
    }
    for (double rate : {1000.0, 1234.5678, 12345.678, 45678.901, 123456.78, 768000.0, 2e6}) {
        for (bool f64 : {false, true}) {
            ASSERT_TRUE(p->start(rate, 64, f64)) << rate;
            oeqvsthost::Block blk(2, 2, 64, f64);
            float peak = 0;
            for (int b = 0; b < 8; ++b) {
                for (int i = 0; i < 64; ++i) { // a quarter of the rate
                    const float x = i % 4 == 0 ? 0.5f : i % 4 == 2 ? -0.5f : 0.f;
                    for (int c = 0; c < 2; ++c) {
                        if (f64)
                            blk.in64(c)[i] = x;
                        else
                            blk.in(c)[i] = x;
                    }
                }
                ASSERT_EQ(p->process(blk.data()), kResultOk);
                for (int i = 0; i < 64; ++i) {
                    const double y = f64 ? blk.out64(1)[i] : blk.out(1)[i];
                    ASSERT_TRUE(std::isfinite(y)) << rate;
                    peak = std::max(peak, float(std::fabs(y)));
                }
            }
            p->stop();
            EXPECT_GT(peak, 0.f) << rate;
        }
    }
    EXPECT_EQ(p->component->setActive(false), kResultOk);
    ASSERT_TRUE(p->start(48000, 64));
    EXPECT_EQ(p->component->setActive(true), kResultOk); // twice
    // No buses, no samples, or nothing at all: still a defined answer.
    Vst::ProcessData& d = b.data();
    d.numInputs = 0;
    d.inputs = nullptr;
    EXPECT_EQ(p->process(d), kResultOk);
    Vst::ProcessData& d0 = b.data(nullptr, 0);
    EXPECT_EQ(p->process(d0), kResultOk);
    Vst::ProcessData empty;
    EXPECT_EQ(p->process(empty), kResultOk);
    EXPECT_EQ(p->component->setState(nullptr), kInvalidArgument);
    EXPECT_EQ(p->component->getState(nullptr), kInvalidArgument);
    EXPECT_EQ(p->controller->createView(nullptr), nullptr);
    EXPECT_EQ(p->controller->createView("no such view"), nullptr);
}

// A host may release the component while it is active and processing, without
// terminate (a DAW deleting a plugin does this): the plugin is stopped and freed.
TEST(Component, ReleasedWhileActive) {
    const std::string cid = module().classId(0);
    void* obj = nullptr;
    ASSERT_EQ(module().factory()->createInstance(cid.data(), Vst::IComponent::iid, &obj),
              kResultOk);
    auto* c = static_cast<Vst::IComponent*>(obj);
    ASSERT_EQ(c->initialize(nullptr), kResultOk);
    ASSERT_EQ(c->queryInterface(Vst::IAudioProcessor::iid, &obj), kResultOk);
    auto* a = static_cast<Vst::IAudioProcessor*>(obj);
    Vst::ProcessSetup s{Vst::kRealtime, Vst::kSample32, 128, 48000};
    a->setupProcessing(s);
    ASSERT_EQ(c->setActive(true), kResultOk);
    ASSERT_EQ(a->setProcessing(true), kResultOk);
    oeqvsthost::Block b(2, 2, 128);
    b.in(0)[0] = 1;
    ASSERT_EQ(a->process(b.data()), kResultOk);
    a->release();
    EXPECT_EQ(c->release(), 0u);
}
