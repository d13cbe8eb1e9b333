#include "vst3/bridge.h"

#include <clap/ext/thread-check.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vst3/guard.h"
#include "vst3/streams.h"
#include "vst3/text.h"
#include "vst3/view.h"

namespace oeqvst {

using namespace Steinberg::Vst;
using Steinberg::IBStream;

// A timer of the plugin, registered with the host's run loop.
class TimerHandler final : public Steinberg::Linux::ITimerHandler {
public:
    TimerHandler(Bridge* owner, clap_id id) : owner_(owner), id_(id) {}
    // The owner has let go of the timer; later ticks (a host may still deliver one) do
    // nothing.
    void detach() { owner_ = nullptr; }
    void PLUGIN_API onTimer() override {
        try {
            if (owner_) owner_->onTimer(id_);
        } catch (...) {
            // this tick is lost; the next one comes
        }
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        if (isIid<FUnknown>(iid) || isIid<Steinberg::Linux::ITimerHandler>(iid)) {
            addRef();
            *obj = static_cast<Steinberg::Linux::ITimerHandler*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return refs_.add(); }
    uint32 PLUGIN_API release() override {
        const uint32 n = refs_.release();
        if (n == 0) delete this;
        return n;
    }

private:
    ~TimerHandler() = default;
    RefCount refs_;
    Bridge* owner_;
    clap_id id_;
};

namespace {

// The id of the bridge's own timer (the plugin's timers count from 1).
constexpr clap_id PUMP_TIMER = CLAP_INVALID_ID;
// How often the bridge's own timer ticks, ms.
constexpr uint32_t PUMP_PERIOD_MS = 50;
// A host that announced processing but sent no block for this long has stopped (a
// stopped transport, in hosts that stop processing with it).
constexpr auto NO_BLOCK_TIME = std::chrono::milliseconds(200);
// Turns of pumpMain's hand-over while the bridge's queue keeps filling up: 1024 edits
// each, more than the plugin ever holds.
constexpr int MAX_FLUSH_ROUNDS = 64;

// Zeroes every output channel of the block (32 or 64 bits as the host set it up).
void zeroOutputs(ProcessData& data) {
    if (!data.outputs || data.numSamples <= 0) return;
    const bool f64 = data.symbolicSampleSize == kSample64;
    for (int32 b = 0; b < data.numOutputs; ++b) {
        AudioBusBuffers& bus = data.outputs[b];
        for (int32 c = 0; c < bus.numChannels; ++c) {
            if (f64 && bus.channelBuffers64 && bus.channelBuffers64[c])
                std::memset(bus.channelBuffers64[c], 0, sizeof(double) * size_t(data.numSamples));
            else if (!f64 && bus.channelBuffers32 && bus.channelBuffers32[c])
                std::memset(bus.channelBuffers32[c], 0, sizeof(float) * size_t(data.numSamples));
        }
        bus.silenceFlags =
            bus.numChannels >= 64 ? ~uint64_t(0) : (uint64_t(1) << bus.numChannels) - 1;
    }
}

// Sets each output channel's silence flag when the block left it all zeros (a suspended
// or muted plugin), so the host can skip work downstream. The scan stops at the first
// sound sample, which in a sounding block is the first.
void markSilence(ProcessData& data) {
    const bool f64 = data.symbolicSampleSize == kSample64;
    const int32 n = data.numSamples;
    for (int32 b = 0; b < data.numOutputs; ++b) {
        AudioBusBuffers& bus = data.outputs[b];
        uint64_t flags = 0;
        for (int32 c = 0; c < bus.numChannels && c < 64 && bus.channelBuffers32; ++c) {
            bool silent = true;
            if (f64) {
                const double* x = bus.channelBuffers64[c];
                for (int32 i = 0; x && silent && i < n; ++i) silent = x[i] == 0;
            } else {
                const float* x = bus.channelBuffers32[c];
                for (int32 i = 0; x && silent && i < n; ++i) silent = x[i] == 0;
            }
            if (silent) flags |= uint64_t(1) << c;
        }
        bus.silenceFlags = flags;
    }
}

// The CLAP port of a VST3 bus in a process call (null buffers: no channels).
void portOf(const AudioBusBuffers& bus, bool f64, clap_audio_buffer* out) {
    std::memset(out, 0, sizeof *out);
    if (bus.numChannels <= 0 || !bus.channelBuffers32) return;
    out->channel_count = uint32_t(bus.numChannels);
    if (f64)
        out->data64 = bus.channelBuffers64;
    else
        out->data32 = bus.channelBuffers32;
}

} // namespace

Bridge::Bridge(const clap_plugin_factory* factory, const char* pluginId)
    : factory_(factory), pluginId_(pluginId ? pluginId : ""),
      mainThread_(std::this_thread::get_id()) {
    std::memset(&host_, 0, sizeof host_);
    host_.clap_version = CLAP_VERSION;
    host_.host_data = this;
    host_.name = "VST3 bridge";
    host_.vendor = "";
    host_.url = "";
    host_.version = "1";
    host_.get_extension = hostExtension;
    host_.request_restart = hostRequestRestart;
    host_.request_process = hostRequestProcess;
    host_.request_callback = hostRequestCallback;
    setup_.processMode = kRealtime;
    setup_.symbolicSampleSize = kSample32;
    setup_.maxSamplesPerBlock = 4096;
    setup_.sampleRate = 44100;
}

Bridge::~Bridge() {
    // A host may release the component without terminate, even while it is active.
    if (initCount_ > 0) teardown();
}

uint32 Bridge::release() {
    const uint32 n = refs_.release();
    if (n == 0) delete this;
    return n;
}

tresult Bridge::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    void* found = nullptr;
    if (isIid<FUnknown>(iid) || isIid<Steinberg::IPluginBase>(iid) || isIid<IComponent>(iid))
        found = static_cast<IComponent*>(static_cast<ComponentSide*>(this));
    else if (isIid<IAudioProcessor>(iid))
        found = static_cast<IAudioProcessor*>(this);
    else if (isIid<IEditController>(iid))
        found = static_cast<IEditController*>(static_cast<ControllerSide*>(this));
    else if (isIid<IProcessContextRequirements>(iid))
        found = static_cast<IProcessContextRequirements*>(this);
    *obj = found;
    if (!found) return kNoInterface;
    addRef();
    return kResultOk;
}

// ---- lifetime -------------------------------------------------------------------

tresult Bridge::initialize(FUnknown* context) try {
    if (initCount_ > 0) { // the second face of the single component
        ++initCount_;
        return kResultOk;
    }
    mainThread_ = std::this_thread::get_id();
    if (!factory_ || !factory_->create_plugin) return kResultFalse;
    plugin_ = factory_->create_plugin(factory_, &host_, pluginId_.c_str());
    if (!plugin_) return kResultFalse;
    if (!plugin_->init(plugin_)) {
        plugin_->destroy(plugin_);
        plugin_ = nullptr;
        return kResultFalse;
    }
    initCount_ = 1;
    context_ = context;
    contextLoop_ = Steinberg::FUnknownPtr<Steinberg::Linux::IRunLoop>(context);
    auto ext = [this](const char* id) { return plugin_->get_extension(plugin_, id); };
    params_ = static_cast<const clap_plugin_params*>(ext(CLAP_EXT_PARAMS));
    state_ = static_cast<const clap_plugin_state*>(ext(CLAP_EXT_STATE));
    latencyExt_ = static_cast<const clap_plugin_latency*>(ext(CLAP_EXT_LATENCY));
    ports_ = static_cast<const clap_plugin_audio_ports*>(ext(CLAP_EXT_AUDIO_PORTS));
    cap_ = static_cast<const clap_plugin_configurable_audio_ports*>(ext(OEQ_EXT_CAP));
    if (!cap_)
        cap_ = static_cast<const clap_plugin_configurable_audio_ports*>(ext(OEQ_EXT_CAP_DRAFT));
    gui_ = static_cast<const clap_plugin_gui*>(ext(CLAP_EXT_GUI));
    timerExt_ = static_cast<const clap_plugin_timer_support*>(ext(CLAP_EXT_TIMER_SUPPORT));
    table_.load(plugin_, params_);
    values_.reset(new std::atomic<double>[size_t(table_.size())]);
    for (int32 i = 0; i < table_.size(); ++i) values_[size_t(i)].store(0);
    refreshValues();
    latency_.store(latencyExt_ ? latencyExt_->get(plugin_) : 0);
    useRunLoop(contextLoop_);
    pumpTimer_ = Steinberg::owned(new TimerHandler(this, PUMP_TIMER));
    usePumpLoop(contextLoop_);
    return kResultOk;
} catch (...) {
    // Nothing half made stays behind: the plugin, if created, goes again.
    if (plugin_) teardown();
    return failure();
}

tresult Bridge::terminate() try {
    if (initCount_ == 0) return kResultFalse;
    if (--initCount_ == 0) teardown();
    return kResultOk;
} catch (...) {
    return failure();
}

void Bridge::teardown() {
    initCount_ = 0;
    if (view_) view_->closeGui();
    stopAndDeactivate();
    if (plugin_) plugin_->destroy(plugin_); // unregisters its timers through the host
    plugin_ = nullptr;
    params_ = nullptr;
    state_ = nullptr;
    latencyExt_ = nullptr;
    ports_ = nullptr;
    cap_ = nullptr;
    gui_ = nullptr;
    timerExt_ = nullptr;
    useRunLoop(nullptr);
    usePumpLoop(nullptr);
    if (pumpTimer_) pumpTimer_->detach();
    pumpTimer_.reset();
    for (Timer& t : timers_) t.handler->detach();
    timers_.clear();
    OutEvent e;
    while (out_.pop(&e)) {
    }
    handler_.reset();
    frameLoop_.reset();
    contextLoop_.reset();
    context_.reset();
}

bool Bridge::refreshValues() {
    bool changed = false;
    if (!plugin_ || !params_) return false;
    for (int32 i = 0; i < table_.size(); ++i) {
        const ParamRange* r = table_.at(i);
        double v = 0;
        if (!params_->get_value(plugin_, r->id, &v)) continue;
        const double n = ParamTable::toNormalized(*r, v);
        if (values_[size_t(i)].exchange(n) != n) changed = true;
    }
    return changed;
}

// ---- component ------------------------------------------------------------------

tresult Bridge::getControllerClassId(TUID) {
    return kNotImplemented; // the controller is this same object
}

tresult Bridge::setIoMode(IoMode) {
    return kNotImplemented;
}

int32 Bridge::getBusCount(MediaType type, BusDirection dir) try {
    if (type != kAudio || !plugin_ || !ports_ || (dir != kInput && dir != kOutput)) return 0;
    return ports_->count(plugin_, dir == kInput) > 0 ? 1 : 0; // the main port of each side
} catch (...) {
    return 0;
}

int32_t Bridge::channelsOf(bool isInput) const {
    clap_audio_port_info info;
    std::memset(&info, 0, sizeof info);
    if (!plugin_ || !ports_ || !ports_->get(plugin_, 0, isInput, &info)) return 0;
    return int32_t(info.channel_count);
}

tresult Bridge::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) try {
    if (index != 0 || getBusCount(type, dir) < 1) return kInvalidArgument;
    clap_audio_port_info info;
    std::memset(&info, 0, sizeof info);
    if (!ports_->get(plugin_, 0, dir == kInput, &info)) return kResultFalse;
    bus.mediaType = kAudio;
    bus.direction = dir;
    bus.channelCount = int32(info.channel_count);
    toUtf16(info.name[0] ? info.name : (dir == kInput ? "Input" : "Output"), bus.name, 128);
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    return kResultOk;
} catch (...) {
    return failure();
}

tresult Bridge::getRoutingInfo(RoutingInfo&, RoutingInfo&) {
    return kNotImplemented;
}

tresult Bridge::activateBus(MediaType type, BusDirection dir, int32 index, TBool) try {
    // The main buses are always in use; the plugin is told nothing.
    return index == 0 && getBusCount(type, dir) > 0 ? kResultOk : kInvalidArgument;
} catch (...) {
    return failure();
}

tresult Bridge::setActive(TBool state) try {
    pump(false); // hosts reactivate during a preset load
    if (!plugin_) return kNotInitialized;
    if (!state) {
        stopAndDeactivate();
        return kResultOk;
    }
    if (active_.load()) return kResultOk;
    const double rate = setup_.sampleRate;
    const uint32_t maxFrames = uint32_t(setup_.maxSamplesPerBlock);
    if (!plugin_->activate(plugin_, rate, 1, maxFrames)) return kResultFalse;
    steadyTime_ = 0;
    seenCalls_ = processCalls_.load();
    seenAt_ = std::chrono::steady_clock::now();
    active_.store(true);
    notifyLatency();
    return kResultOk;
} catch (...) {
    return failure();
}

void Bridge::stopAndDeactivate() {
    wantProcessing_.store(false);
    if (!plugin_) return;
    if (clapProcessing_.exchange(false)) plugin_->stop_processing(plugin_);
    if (active_.exchange(false)) plugin_->deactivate(plugin_);
}

void Bridge::notifyLatency() {
    // From setActive, which a preset load only repeats at the same rate: the latency
    // then stays, and a change is told at once, as hosts expect after activation.
    const uint32 now = latencyExt_ ? latencyExt_->get(plugin_) : 0;
    if (latency_.exchange(now) == now) return;
    if (handler_ && onMainThread())
        handler_->restartComponent(kLatencyChanged);
    else
        restartWanted_.fetch_or(kLatencyChanged);
}

void Bridge::restart(int32 flags) {
    // Never from inside the host's call: the plugin asks during a state load, or in a
    // call the host makes while it holds a lock. pumpMain tells the host.
    restartWanted_.fetch_or(flags);
}

tresult Bridge::setComponentStateIn(IBStream* s) try {
    pump(false);
    if (!s) return kInvalidArgument;
    if (!plugin_ || !state_) return kResultFalse;
    IStreamFromHost in(s);
    const bool ok = state_->load(plugin_, in.stream());
    // The plugin asks for a rescan itself when the host should hear of the change: it
    // reaches the host after this call (restart). The controller's copy of the values
    // follows at once, for the host's rereads within its load.
    refreshValues();
    return ok ? kResultOk : kResultFalse;
} catch (...) {
    return failure();
}

tresult Bridge::getComponentStateOut(IBStream* s) try {
    pumpMain();
    if (!s) return kInvalidArgument;
    if (!plugin_ || !state_) return kResultFalse;
    OStreamToHost out(s);
    return state_->save(plugin_, out.stream()) ? kResultOk : kResultFalse;
} catch (...) {
    return failure();
}

// ---- audio processor --------------------------------------------------------------

tresult Bridge::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                   SpeakerArrangement* outputs, int32 numOuts) try {
    if (!plugin_ || active_.load()) return kResultFalse;
    if (numIns != getBusCount(kAudio, kInput) || numOuts != getBusCount(kAudio, kOutput))
        return kResultFalse;
    if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return kInvalidArgument;
    // Mono and stereo only, as the configurable-audio-ports extension can ask for them.
    auto channels = [](SpeakerArrangement a) {
        return a == SpeakerArr::kMono ? 1u : a == SpeakerArr::kStereo ? 2u : 0u;
    };
    clap_audio_port_configuration_request req[2];
    uint32_t n = 0;
    bool same = true;
    for (int side = 0; side < 2; ++side) {
        const bool isInput = side == 0;
        if ((isInput ? numIns : numOuts) == 0) continue;
        const uint32_t ch = channels(isInput ? inputs[0] : outputs[0]);
        if (ch == 0) return kResultFalse;
        if (int32_t(ch) != channelsOf(isInput)) same = false;
        req[n++] = {isInput, 0, ch, ch == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO, nullptr};
    }
    if (same) return kResultTrue;
    if (!cap_ || !cap_->can_apply_configuration(plugin_, req, n) ||
        !cap_->apply_configuration(plugin_, req, n))
        return kResultFalse;
    return kResultTrue;
} catch (...) {
    return failure();
}

tresult Bridge::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) try {
    if (index != 0 || getBusCount(kAudio, dir) < 1) return kInvalidArgument;
    const int32_t ch = channelsOf(dir == kInput);
    if (ch == 1)
        arr = SpeakerArr::kMono;
    else if (ch == 2)
        arr = SpeakerArr::kStereo;
    else
        return kResultFalse;
    return kResultTrue;
} catch (...) {
    return failure();
}

tresult Bridge::canProcessSampleSize(int32 size) {
    return size == kSample32 || size == kSample64 ? kResultTrue : kResultFalse;
}

tresult Bridge::setupProcessing(ProcessSetup& setup) {
    // Any finite rate from 1 kHz to 2 MHz; anything else is a broken setup, refused
    // here rather than at activation (NaN fails both comparisons).
    constexpr double LOWEST_RATE = 1000, HIGHEST_RATE = 2000000;
    if (!(setup.sampleRate >= LOWEST_RATE && setup.sampleRate <= HIGHEST_RATE) ||
        setup.maxSamplesPerBlock <= 0 ||
        canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
        return kResultFalse;
    // Taken by the next activation (the host sets up while inactive).
    setup_ = setup;
    return kResultOk;
}

tresult Bridge::setProcessing(TBool state) try {
    if (!plugin_ || !active_.load()) return kResultFalse;
    if (state) {
        // The plugin starts in the first process call, on the audio thread.
        wantProcessing_.store(true);
        return kResultOk;
    }
    wantProcessing_.store(false);
    if (clapProcessing_.exchange(false)) plugin_->stop_processing(plugin_);
    return kResultOk;
} catch (...) {
    return failure();
}

tresult Bridge::process(ProcessData& data) try {
    if (!plugin_ || !active_.load()) {
        zeroOutputs(data);
        return kNotInitialized;
    }
    audioThread_.store(std::this_thread::get_id());
    if (!enterProcess()) {
        zeroOutputs(data);
        return kResultOk;
    }
    struct Leave {
        std::atomic<int>& busy;
        ~Leave() { busy.store(FREE); }
    } leave{busy_};
    processCalls_.fetch_add(1);
    if (!clapProcessing_.load()) {
        if (!plugin_->start_processing(plugin_)) {
            zeroOutputs(data);
            return kResultOk;
        }
        clapProcessing_.store(true);
    }
    const uint32_t frames = data.numSamples > 0 ? uint32_t(data.numSamples) : 0;
    audioIn_.fill(data.inputParameterChanges, table_, frames, values_.get());
    const bool f64 = data.symbolicSampleSize == kSample64;
    clap_audio_buffer in, out;
    portOf(data.numInputs > 0 && data.inputs ? data.inputs[0] : AudioBusBuffers(), f64, &in);
    portOf(data.numOutputs > 0 && data.outputs ? data.outputs[0] : AudioBusBuffers(), f64, &out);
    if (frames == 0 || out.channel_count == 0) {
        // A parameter-only call (or nowhere to write): the values still go in.
        if (params_) params_->flush(plugin_, audioIn_.list(), out_.list());
        zeroOutputs(data);
        return kResultOk;
    }
    clap_process p;
    std::memset(&p, 0, sizeof p);
    p.steady_time = steadyTime_;
    p.frames_count = frames;
    p.transport = nullptr;
    p.audio_inputs = &in;
    p.audio_inputs_count = data.numInputs > 0 && data.inputs ? 1 : 0;
    p.audio_outputs = &out;
    p.audio_outputs_count = 1;
    p.in_events = audioIn_.list();
    p.out_events = out_.list();
    plugin_->process(plugin_, &p);
    steadyTime_ += frames;
    markSilence(data);
    return kResultOk;
} catch (...) {
    zeroOutputs(data);
    return failure();
}

uint32 Bridge::getTailSamples() {
    return kNoTail;
}

// ---- edit controller ----------------------------------------------------------------

tresult Bridge::setComponentState(IBStream* s) {
    // One object: the component state is the plugin's own state. Loading it again
    // keeps the controller's values in step with exactly the state the host gives.
    return setComponentStateIn(s);
}

tresult Bridge::setControllerStateIn(IBStream* s) {
    return s ? kResultOk : kInvalidArgument; // the controller keeps no state of its own
}

tresult Bridge::getControllerStateOut(IBStream* s) {
    return s ? kResultOk : kInvalidArgument;
}

int32 Bridge::getParameterCount() {
    return plugin_ ? table_.size() : 0;
}

tresult Bridge::getParameterInfo(int32 index, ParameterInfo& info) try {
    const ParamRange* r = plugin_ ? table_.at(index) : nullptr;
    if (!r) return kInvalidArgument;
    std::memset(&info, 0, sizeof info);
    info.id = r->id;
    toUtf16(r->name, info.title, 128);
    toUtf16(r->name, info.shortTitle, 128);
    info.units[0] = 0;
    info.stepCount = r->steps;
    info.defaultNormalizedValue = ParamTable::toNormalized(*r, r->def);
    info.unitId = kRootUnitId;
    int32 flags = 0;
    if (r->flags & CLAP_PARAM_IS_READONLY)
        flags |= ParameterInfo::kIsReadOnly;
    else if (r->flags & CLAP_PARAM_IS_AUTOMATABLE)
        flags |= ParameterInfo::kCanAutomate;
    if (r->flags & CLAP_PARAM_IS_HIDDEN)
        flags = (flags & ~ParameterInfo::kCanAutomate) | ParameterInfo::kIsHidden;
    if (r->flags & CLAP_PARAM_IS_BYPASS) flags |= ParameterInfo::kIsBypass;
    if ((r->flags & CLAP_PARAM_IS_ENUM) && r->steps > 0) flags |= ParameterInfo::kIsList;
    info.flags = flags;
    return kResultOk;
} catch (...) {
    return failure();
}

tresult Bridge::getParamStringByValue(ParamID id, ParamValue normalized, String128 string) try {
    if (!string) return kInvalidArgument;
    const ParamRange* r = plugin_ ? table_.find(id) : nullptr;
    if (!r) return kInvalidArgument;
    char text[256] = {0};
    if (!params_->value_to_text ||
        !params_->value_to_text(plugin_, id, ParamTable::toPlain(*r, normalized), text,
                                sizeof text))
        return kResultFalse;
    text[sizeof text - 1] = 0;
    toUtf16(text, string, 128);
    return kResultOk;
} catch (...) {
    return failure();
}

tresult Bridge::getParamValueByString(ParamID id, TChar* string, ParamValue& normalized) try {
    if (!string) return kInvalidArgument;
    const ParamRange* r = plugin_ ? table_.find(id) : nullptr;
    if (!r) return kInvalidArgument;
    char text[512];
    toUtf8(string, text, sizeof text);
    double plain = 0;
    if (!params_->text_to_value || !params_->text_to_value(plugin_, id, text, &plain))
        return kResultFalse;
    normalized = ParamTable::toNormalized(*r, plain);
    return kResultOk;
} catch (...) {
    return failure();
}

ParamValue Bridge::normalizedParamToPlain(ParamID id, ParamValue v) {
    const ParamRange* r = plugin_ ? table_.find(id) : nullptr;
    return r ? ParamTable::toPlain(*r, v) : v;
}

ParamValue Bridge::plainParamToNormalized(ParamID id, ParamValue v) {
    const ParamRange* r = plugin_ ? table_.find(id) : nullptr;
    return r ? ParamTable::toNormalized(*r, v) : v;
}

ParamValue Bridge::getParamNormalized(ParamID id) try {
    pump(false); // hosts reread every value during a preset load
    const int32_t i = plugin_ ? table_.indexOf(id) : -1;
    return i >= 0 ? values_[size_t(i)].load() : 0.0;
} catch (...) {
    return 0.0;
}

tresult Bridge::setParamNormalized(ParamID id, ParamValue value) try {
    pump(false); // hosts call it on their main thread, also during a preset load
    const int32_t i = plugin_ ? table_.indexOf(id) : -1;
    if (i < 0 || !std::isfinite(value)) return kInvalidArgument; // not a value: ignored
    const double v = std::min(std::max(value, 0.0), 1.0);
    values_[size_t(i)].store(v);
    // The host also sends the value to the processor in its next block; while the
    // host does not process no block may come before a save, so it goes in now.
    if (params_ && onMainThread()) {
        mainIn_.clear();
        mainIn_.push(*table_.at(i), ParamTable::toPlain(*table_.at(i), v), 0);
        flushOutsideProcessing(mainIn_.list());
    }
    return kResultOk;
} catch (...) {
    return failure();
}

tresult Bridge::setComponentHandler(IComponentHandler* handler) try {
    handler_ = handler;
    // A host whose context offers no run loop may offer one through its handler.
    if (!pumpLoop_ && handler && plugin_)
        usePumpLoop(Steinberg::FUnknownPtr<Steinberg::Linux::IRunLoop>(handler));
    pumpMain();
    return kResultTrue;
} catch (...) {
    return failure();
}

Steinberg::IPlugView* Bridge::createView(FIDString name) try {
    pumpMain();
    if (!name || std::strcmp(name, ViewType::kEditor) != 0 || !plugin_ || !gui_ || view_)
        return nullptr;
    if (!gui_->is_api_supported(plugin_, CLAP_WINDOW_API_X11, false)) return nullptr;
    IPtr<View> v = Steinberg::owned(new View(this));
    view_ = v;
    if (!v->open()) return nullptr; // releasing v clears view_
    return v.take();
} catch (...) {
    return nullptr;
}

void Bridge::viewClosed(View* v) {
    if (view_ == v) view_ = nullptr;
}

// ---- main-thread delivery and timers --------------------------------------------------

void Bridge::pump(bool restarts) {
    if (!plugin_ || !onMainThread() || pumping_.exchange(true)) return;
    // Lowered again on every way out, also when a host call throws.
    struct Pumping {
        std::atomic<bool>& flag;
        ~Pumping() { flag.store(false); }
    } pumping{pumping_};
    if (callbackWanted_.exchange(false)) plugin_->on_main_thread(plugin_);
    // The plugin's queued edits come out through a flush here whenever no block takes
    // them (inactive, or active while the host does not process). When the queue to
    // the handler filled up, the plugin kept the rest: it follows once the handler has
    // heard the queue's.
    for (int round = 0; round < MAX_FLUSH_ROUNDS; ++round) {
        if (flushWanted_.exchange(false)) {
            mainIn_.clear();
            if (!flushOutsideProcessing(mainIn_.list())) flushWanted_.store(true);
        }
        deliverEdits();
        if (!out_.takeRefused()) break;
        flushWanted_.store(true);
    }
    if (!restarts) return;
    const int32 flags = restartWanted_.exchange(0);
    if (flags && handler_)
        handler_->restartComponent(flags);
    else if (flags)
        restartWanted_.fetch_or(flags); // for the handler the host sets later
}

void Bridge::deliverEdits() {
    OutEvent e;
    while (out_.pop(&e)) {
        const int32_t i = table_.indexOf(e.id);
        if (i < 0) continue;
        if (e.kind == OutEvent::Value) {
            const double n = ParamTable::toNormalized(*table_.at(i), e.value);
            values_[size_t(i)].store(n);
            if (handler_) handler_->performEdit(e.id, n);
        } else if (handler_) {
            if (e.kind == OutEvent::Begin)
                handler_->beginEdit(e.id);
            else
                handler_->endEdit(e.id);
        }
    }
}

bool Bridge::hostIdle() {
    if (!active_.load() || !clapProcessing_.load()) return true; // setProcessing(false)
    const uint32_t n = processCalls_.load();
    const auto now = std::chrono::steady_clock::now();
    if (n != seenCalls_) {
        seenCalls_ = n;
        seenAt_ = now;
        return false;
    }
    return now - seenAt_ >= NO_BLOCK_TIME;
}

bool Bridge::flushOutsideProcessing(const clap_input_events* in) {
    if (!params_ || !hostIdle()) return false;
    // Claimed only while no process call runs; a block that starts meanwhile waits for
    // this flush, which is short (at most the bridge's queue of events).
    int expected = FREE;
    if (!busy_.compare_exchange_strong(expected, FLUSHING)) return false;
    struct Release {
        std::atomic<int>& busy;
        ~Release() { busy.store(FREE); }
    } release{busy_};
    params_->flush(plugin_, in, out_.list());
    return true;
}

bool Bridge::enterProcess() {
    // The main thread flushes only while the host does not process, so a block finds
    // it flushing only when the host resumes in that instant; it waits the flush out
    // (microseconds). Past a bound (the main thread descheduled inside it) the block
    // is given up rather than waited for.
    constexpr int SPINS = 1 << 16;
    for (int i = 0; i < SPINS; ++i) {
        int expected = FREE;
        if (busy_.compare_exchange_weak(expected, PROCESSING)) return true;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    return false;
}

void Bridge::useRunLoop(const IPtr<Steinberg::Linux::IRunLoop>& loop) {
    if (loop == loop_) return;
    for (Timer& t : timers_) {
        if (t.registered && loop_) loop_->unregisterTimer(t.handler);
        t.registered = false;
    }
    loop_ = loop;
    if (!loop_) return;
    for (Timer& t : timers_)
        t.registered = loop_->registerTimer(t.handler, t.periodMs) == kResultOk;
}

void Bridge::setFrameRunLoop(FUnknown* frame) {
    IPtr<Steinberg::Linux::IRunLoop> loop =
        Steinberg::FUnknownPtr<Steinberg::Linux::IRunLoop>(frame);
    useRunLoop(loop ? loop : contextLoop_);
    frameLoop_ = loop;
}

void Bridge::usePumpLoop(const IPtr<Steinberg::Linux::IRunLoop>& loop) {
    if (loop == pumpLoop_) return;
    if (pumpLoop_ && pumpTimer_) pumpLoop_->unregisterTimer(pumpTimer_);
    pumpLoop_ = nullptr;
    if (!loop || !pumpTimer_) return;
    if (loop->registerTimer(pumpTimer_, PUMP_PERIOD_MS) == kResultOk) pumpLoop_ = loop;
}

void Bridge::onTimer(clap_id id) {
    pumpMain();
    if (id != PUMP_TIMER && plugin_ && timerExt_) timerExt_->on_timer(plugin_, id);
}

// ---- the host the plugin sees ---------------------------------------------------------

const void* Bridge::hostExtension(const clap_host* h, const char* id) {
    static const clap_host_params PARAMS = {hostParamsRescan, hostParamsClear, hostParamsFlush};
    static const clap_host_latency LATENCY = {hostLatencyChanged};
    static const clap_host_audio_ports PORTS = {hostPortsFlagSupported, hostPortsRescan};
    static const clap_host_state STATE = {hostMarkDirty};
    static const clap_host_timer_support TIMERS = {hostRegisterTimer, hostUnregisterTimer};
    static const clap_host_gui GUI = {hostGuiHintsChanged, hostGuiRequestResize, hostGuiRequestShow,
                                      hostGuiRequestHide, hostGuiClosed};
    static const clap_host_thread_check THREADS = {hostIsMainThread, hostIsAudioThread};
    if (!h || !id) return nullptr;
    if (!std::strcmp(id, CLAP_EXT_PARAMS)) return &PARAMS;
    if (!std::strcmp(id, CLAP_EXT_LATENCY)) return &LATENCY;
    if (!std::strcmp(id, CLAP_EXT_AUDIO_PORTS)) return &PORTS;
    if (!std::strcmp(id, CLAP_EXT_STATE)) return &STATE;
    if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT)) return &TIMERS;
    if (!std::strcmp(id, CLAP_EXT_GUI)) return &GUI;
    if (!std::strcmp(id, CLAP_EXT_THREAD_CHECK)) return &THREADS;
    return nullptr;
}

void Bridge::hostRequestRestart(const clap_host* h) {
    self(h)->restartWanted_.fetch_or(kReloadComponent);
}

void Bridge::hostRequestProcess(const clap_host*) {} // a VST3 host processes continuously

void Bridge::hostRequestCallback(const clap_host* h) {
    self(h)->callbackWanted_.store(true);
}

void Bridge::hostParamsRescan(const clap_host* h, clap_param_rescan_flags flags) try {
    Bridge* b = self(h);
    if (!b->plugin_ || !b->onMainThread()) return;
    int32 restartFlags = 0;
    if ((flags & CLAP_PARAM_RESCAN_ALL) && !b->active_.load()) {
        // A new parameter list: only allowed while inactive, so no block is reading it.
        // Built aside, so a failed allocation leaves the old table and values together.
        ParamTable table;
        table.load(b->plugin_, b->params_);
        std::unique_ptr<std::atomic<double>[]> values(
            new std::atomic<double>[size_t(table.size())]);
        for (int32 i = 0; i < table.size(); ++i) values[size_t(i)].store(0);
        b->table_ = std::move(table);
        b->values_ = std::move(values);
        restartFlags |= kParamTitlesChanged | kParamValuesChanged;
    }
    if (flags & CLAP_PARAM_RESCAN_INFO) restartFlags |= kParamTitlesChanged;
    // New value texts: hosts reread the values, and with them their strings, on this
    // flag (the titles flag rereads names and flags, which did not change).
    if (flags & CLAP_PARAM_RESCAN_TEXT) restartFlags |= kParamValuesChanged;
    if (flags & (CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_ALL)) {
        b->refreshValues();
        restartFlags |= kParamValuesChanged;
    }
    if (restartFlags) b->restart(restartFlags);
} catch (...) {
    // the plugin asked in vain; it goes on without
}

void Bridge::hostParamsClear(const clap_host*, clap_id, clap_param_clear_flags) {}

void Bridge::hostParamsFlush(const clap_host* h) {
    self(h)->flushWanted_.store(true);
}

void Bridge::hostLatencyChanged(const clap_host* h) try {
    // Asked for during activation; setActive reads the new latency when it returns.
    Bridge* b = self(h);
    if (b->active_.load() && b->onMainThread() && b->plugin_) b->notifyLatency();
} catch (...) {
    // the plugin asked in vain; it goes on without
}

bool Bridge::hostPortsFlagSupported(const clap_host*, uint32_t flag) {
    return flag == CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT ||
           flag == CLAP_AUDIO_PORTS_RESCAN_PORT_TYPE || flag == CLAP_AUDIO_PORTS_RESCAN_NAMES;
}

void Bridge::hostPortsRescan(const clap_host* h, uint32_t flags) try {
    if (flags) self(h)->restart(kIoChanged);
} catch (...) {
    // the plugin asked in vain; it goes on without
}

void Bridge::hostMarkDirty(const clap_host* h) try {
    Bridge* b = self(h);
    if (!b->handler_ || !b->onMainThread()) return;
    Steinberg::FUnknownPtr<IComponentHandler2> h2(b->handler_);
    if (h2) h2->setDirty(true);
} catch (...) {
    // the plugin asked in vain; it goes on without
}

bool Bridge::hostRegisterTimer(const clap_host* h, uint32_t periodMs, clap_id* id) try {
    Bridge* b = self(h);
    if (!id || !b->onMainThread()) return false;
    const clap_id timerId = b->nextTimerId_++;
    Timer t{timerId, std::max<uint32_t>(periodMs, 1),
            Steinberg::owned(new TimerHandler(b, timerId)), false};
    // The room first: once the loop has the handler, nothing may fail before the
    // bridge keeps it too.
    b->timers_.reserve(b->timers_.size() + 1);
    if (b->loop_) t.registered = b->loop_->registerTimer(t.handler, t.periodMs) == kResultOk;
    b->timers_.push_back(std::move(t));
    *id = t.id;
    return true;
} catch (...) {
    return false;
}

bool Bridge::hostUnregisterTimer(const clap_host* h, clap_id id) try {
    Bridge* b = self(h);
    for (auto it = b->timers_.begin(); it != b->timers_.end(); ++it) {
        if (it->id != id) continue;
        if (it->registered && b->loop_) b->loop_->unregisterTimer(it->handler);
        it->handler->detach();
        b->timers_.erase(it);
        return true;
    }
    return false;
} catch (...) {
    return false;
}

void Bridge::hostGuiHintsChanged(const clap_host*) {}

bool Bridge::hostGuiRequestResize(const clap_host* h, uint32_t width, uint32_t height) try {
    Bridge* b = self(h);
    return b->view_ && b->onMainThread() && b->view_->requestResize(width, height);
} catch (...) {
    return false;
}

bool Bridge::hostGuiRequestShow(const clap_host*) {
    return false;
}

bool Bridge::hostGuiRequestHide(const clap_host*) {
    return false;
}

void Bridge::hostGuiClosed(const clap_host*, bool) {}

bool Bridge::hostIsMainThread(const clap_host* h) {
    return self(h)->onMainThread();
}

bool Bridge::hostIsAudioThread(const clap_host* h) {
    return std::this_thread::get_id() == self(h)->audioThread_.load();
}

const clap_plugin* clapPluginOf(FUnknown* component) {
    Steinberg::FUnknownPtr<IComponent> c(component);
    auto* b = dynamic_cast<Bridge*>(c.get());
    return b ? b->clapPlugin() : nullptr;
}

} // namespace oeqvst
