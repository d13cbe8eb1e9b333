// A small VST3 host of the project's own, for the bridge tests and the benchmark: it
// opens a VST3 module (a bundle's shared object with dlopen, or entry points linked
// into the program), creates components through the module's factory and gives them
// what a host gives: a component handler that records what it hears, parameter change
// lists, memory streams and the buffers of a process call. Everything runs on the
// calling thread, which plays both the host's main thread and its audio thread.
#pragma once

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace oeqvsthost {

using Steinberg::int32;
using Steinberg::tresult;
using Steinberg::TUID;
using Steinberg::uint32;
namespace Vst = Steinberg::Vst;

// Reference counting shared by the host objects below; they live on the stack or in
// a unique_ptr of the test, so a count reaching zero deletes nothing.
#define OEQ_VST3HOST_REFS                                                                          \
    uint32 PLUGIN_API addRef() override {                                                          \
        return ++refs_;                                                                            \
    }                                                                                              \
    uint32 PLUGIN_API release() override {                                                         \
        return --refs_;                                                                            \
    }                                                                                              \
    std::atomic<uint32> refs_{1};

// One opened module: ModuleEntry on open, ModuleExit on destruction (after every
// component made from it is gone).
class Module {
public:
    using GetFactoryFn = Steinberg::IPluginFactory* (*)();
    using EntryFn = bool (*)(void*);
    using ExitFn = bool (*)();
    // dlopen(path) and the three entry points; null with *error set on failure.
    static std::unique_ptr<Module> open(const std::string& path, std::string* error = nullptr);
    // Entry points linked into this program.
    static std::unique_ptr<Module> linked(GetFactoryFn get, EntryFn entry, ExitFn exit,
                                          std::string* error = nullptr);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    Steinberg::IPluginFactory* factory() const { return factory_; }
    // The class id of the factory's class `index` (zeros when there is none).
    std::string classId(int32 index = 0) const;
    EntryFn entry = nullptr;
    ExitFn exit = nullptr;

private:
    Module() = default;
    bool start(GetFactoryFn get, std::string* error);
    void* handle_ = nullptr;
    Steinberg::IPluginFactory* factory_ = nullptr;
};

// A component handler that records every call, in order. While `loading` (the host
// sets it around the calls of a state load) a restartComponent is a violation: hosts
// hold a lock across a preset load that their restartComponent waits on.
class Handler : public Vst::IComponentHandler {
public:
    bool loading = false;
    std::vector<std::string> violations;
    // Told of each violation as it is recorded (the test fixture fails the test).
    std::function<void(const std::string&)> onViolation;
    struct Call {
        char op; // 'b' beginEdit, 'p' performEdit, 'e' endEdit, 'r' restartComponent
        uint32 id;
        double value; // performEdit's normalised value, restartComponent's flags
        std::thread::id thread = std::this_thread::get_id(); // the caller's
    };
    std::vector<Call> calls;
    // Run inside each call, after it is recorded, when set: a test's host that acts
    // from inside the plugin's calls (closes the editor, say).
    std::function<void(const Call&)> onCall;
    int32 restartFlags() const; // every restartComponent flag seen, or-ed
    tresult PLUGIN_API beginEdit(Vst::ParamID id) override;
    tresult PLUGIN_API performEdit(Vst::ParamID id, Vst::ParamValue v) override;
    tresult PLUGIN_API endEdit(Vst::ParamID id) override;
    tresult PLUGIN_API restartComponent(int32 flags) override;
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    OEQ_VST3HOST_REFS
};

// The host's side of an editor view: the frame it lives in (resizeView requests are
// recorded and answered as a host does, with the view's onSize) and the Linux run loop
// a Linux host offers through it. The loop runs nothing by itself: tick() calls every
// registered timer once, poll() the handlers of the descriptors that are readable.
class Frame : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop {
public:
    struct Timer {
        Steinberg::Linux::ITimerHandler* handler; // referenced while registered
        Steinberg::Linux::TimerInterval periodMs;
    };
    struct FdHandler {
        Steinberg::Linux::IEventHandler* handler; // referenced while registered
        int fd;
    };
    ~Frame();
    std::vector<Timer> timers;
    std::vector<FdHandler> fdHandlers;
    std::vector<Steinberg::ViewRect> resizes; // every resizeView request, in order
    // Calls each registered timer once (the ones registered at the start); the count.
    int tick();
    // Calls the handler of each registered descriptor that is readable now; the count.
    int poll();

    tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* r) override;
    tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                            Steinberg::Linux::FileDescriptor fd) override;
    tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                     Steinberg::Linux::TimerInterval ms) override;
    tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    OEQ_VST3HOST_REFS
};

// One parameter's points of a block.
class ParamQueue : public Vst::IParamValueQueue {
public:
    explicit ParamQueue(Vst::ParamID id) : id_(id) {}
    Vst::ParamID PLUGIN_API getParameterId() override { return id_; }
    int32 PLUGIN_API getPointCount() override { return int32(points_.size()); }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, Vst::ParamValue& value) override;
    tresult PLUGIN_API addPoint(int32 offset, Vst::ParamValue value, int32& index) override;
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    OEQ_VST3HOST_REFS
private:
    Vst::ParamID id_;
    std::vector<std::pair<int32, double>> points_;
};

// The parameter changes of a block.
class ParamChanges : public Vst::IParameterChanges {
public:
    // Adds a point for `id` (its queue is made on first use).
    void add(Vst::ParamID id, int32 offset, double normalized);
    void clear() { queues_.clear(); }
    int32 PLUGIN_API getParameterCount() override { return int32(queues_.size()); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID& id,
                                                       int32& index) override;
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    OEQ_VST3HOST_REFS
private:
    std::vector<std::unique_ptr<ParamQueue>> queues_;
};

// A stream in memory.
class Stream : public Steinberg::IBStream {
public:
    explicit Stream(std::string data = {}) : data(std::move(data)) {}
    std::string data;
    size_t pos = 0;
    long failAt = -1; // when pos reaches this, read answers failResult
    tresult failResult = Steinberg::kInternalError; // with nothing read
    tresult PLUGIN_API read(void* buffer, int32 n, int32* done) override;
    tresult PLUGIN_API write(void* buffer, int32 n, int32* done) override;
    tresult PLUGIN_API seek(Steinberg::int64 pos, int32 mode, Steinberg::int64* result) override;
    tresult PLUGIN_API tell(Steinberg::int64* pos) override;
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    OEQ_VST3HOST_REFS
};

// The buffers and record of process calls: one input and one output bus of the given
// channel counts, 32 or 64 bits, `frames` samples per channel, zeros at construction.
class Block {
public:
    Block(int32 inChannels, int32 outChannels, int32 frames, bool f64 = false);
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    float* in(int32 c) { return in32_[size_t(c)].data(); }
    float* out(int32 c) { return out32_[size_t(c)].data(); }
    double* in64(int32 c) { return in64_[size_t(c)].data(); }
    double* out64(int32 c) { return out64_[size_t(c)].data(); }
    // The record for the next process call, with `changes` (null: none) and `frames`.
    Vst::ProcessData& data(Vst::IParameterChanges* changes = nullptr, int32 frames = -1);

private:
    bool f64_;
    int32 frames_;
    std::vector<std::vector<float>> in32_, out32_;
    std::vector<std::vector<double>> in64_, out64_;
    std::vector<float*> inPtr32_, outPtr32_;
    std::vector<double*> inPtr64_, outPtr64_;
    Vst::AudioBusBuffers inBus_, outBus_;
    Vst::ProcessData data_;
};

// One component made by a module's factory, with its three faces, initialised and
// given a Handler. Destruction stops, deactivates, terminates and releases it.
class Plugin {
public:
    // `context` is handed to initialize (a host's context may offer a run loop).
    static std::unique_ptr<Plugin> create(Module& m, std::string* error = nullptr,
                                          Steinberg::FUnknown* context = nullptr);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;
    Handler handler;

    // setupProcessing, setActive(true) and setProcessing(true); false if any refuses.
    bool start(double rate, int32 maxFrames, bool f64 = false);
    // setProcessing(false) and setActive(false).
    void stop();
    tresult process(Vst::ProcessData& d) { return processor->process(d); }
    // getState into a string ("" on failure) and setState from one: the component's
    // setState, then the controller's setComponentState, with the handler's `loading`
    // set across both.
    std::string saveState();
    bool loadState(const std::string& s);

private:
    Plugin() = default;
    bool active_ = false;
};

} // namespace oeqvsthost
