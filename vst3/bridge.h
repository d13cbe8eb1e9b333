// The VST3 component that stands for one CLAP plugin instance: IComponent,
// IAudioProcessor, IEditController and IProcessContextRequirements in one object (a
// single-component effect), driving the plugin through the CLAP ABI as a CLAP host does.
//
// Threads. The host's main (UI) thread calls everything except process and, possibly,
// setProcessing; the audio thread calls process. The plugin's main-thread functions are
// only ever called on the main thread; its process, start and stop on the audio
// thread (start happens lazily in the first process call, since VST3 may announce
// processing from either thread). Values cross between the threads through atomics and
// the lock-free OutQueue: the audio thread allocates nothing and takes no lock here.
// While the host does not process (inactive, setProcessing(false), or no block for a
// while) the main thread runs the plugin's flush itself, so the editor's edits reach
// the handler; a flag claimed for each process call and each such flush keeps the two
// apart (a block that starts during one waits it out, a few microseconds, within a
// bound).
//
// What the plugin sends to the host (edits, gestures, rescans, latency changes) is
// told to the host's IComponentHandler on the main thread, in pumpMain(): on every tick
// of the run loop timers and at the start of the main-thread calls a host makes.
// Edits go out at any of these. A restartComponent never goes out from inside the
// calls a host makes while it loads a preset (setState, setComponentState, setActive,
// get/setParamNormalized): a host may hold a lock across the whole load that its
// restartComponent waits on. It waits for the next tick of the bridge's own timer on
// the host's run loop, or for a call no host makes during a load (createView,
// setComponentHandler, getState, the view's calls).
#pragma once

#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/timer-support.h>
#include <clap/host.h>
#include <clap/plugin-factory.h>
#include <clap/plugin.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clapx/clapx.h"
#include "vst3/events.h"
#include "vst3/paramtable.h"
#include "vst3/sdk.h"

namespace oeqvst {

class View;
class TimerHandler;

// IComponent and IEditController both declare getState and setState with the same
// signature (the component's state and the controller's); these two layers give each
// its own name, so one object can implement both.
class ComponentSide : public Steinberg::Vst::IComponent {
public:
    tresult PLUGIN_API setState(Steinberg::IBStream* s) final { return setComponentStateIn(s); }
    tresult PLUGIN_API getState(Steinberg::IBStream* s) final { return getComponentStateOut(s); }
    virtual tresult setComponentStateIn(Steinberg::IBStream* s) = 0;
    virtual tresult getComponentStateOut(Steinberg::IBStream* s) = 0;
};

class ControllerSide : public Steinberg::Vst::IEditController {
public:
    tresult PLUGIN_API setState(Steinberg::IBStream* s) final { return setControllerStateIn(s); }
    tresult PLUGIN_API getState(Steinberg::IBStream* s) final { return getControllerStateOut(s); }
    virtual tresult setControllerStateIn(Steinberg::IBStream* s) = 0;
    virtual tresult getControllerStateOut(Steinberg::IBStream* s) = 0;
};

class Bridge final : public ComponentSide,
                     public Steinberg::Vst::IAudioProcessor,
                     public ControllerSide,
                     public Steinberg::Vst::IProcessContextRequirements {
public:
    // The plugin `pluginId` of `factory` is created at initialize.
    Bridge(const clap_plugin_factory* factory, const char* pluginId);
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // FUnknown
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return refs_.add(); }
    uint32 PLUGIN_API release() override;

    // IPluginBase (shared by the component and the controller: counted, so a host may
    // initialise both faces)
    tresult PLUGIN_API initialize(FUnknown* context) override;
    tresult PLUGIN_API terminate() override;

    // IComponent
    tresult PLUGIN_API getControllerClassId(TUID classId) override;
    tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
    int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type,
                                 Steinberg::Vst::BusDirection dir) override;
    tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                  int32 index, Steinberg::Vst::BusInfo& bus) override;
    tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                      Steinberg::Vst::RoutingInfo& outInfo) override;
    tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                   int32 index, TBool state) override;
    tresult PLUGIN_API setActive(TBool state) override;
    tresult setComponentStateIn(Steinberg::IBStream* s) override;
    tresult getComponentStateOut(Steinberg::IBStream* s) override;

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, int32 numIns,
                                          Steinberg::Vst::SpeakerArrangement* outputs,
                                          int32 numOuts) override;
    tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, int32 index,
                                         Steinberg::Vst::SpeakerArrangement& arr) override;
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 PLUGIN_API getLatencySamples() override { return latency_.load(); }
    tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    tresult PLUGIN_API setProcessing(TBool state) override;
    tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
    uint32 PLUGIN_API getTailSamples() override;

    // IEditController
    tresult PLUGIN_API setComponentState(Steinberg::IBStream* s) override;
    tresult setControllerStateIn(Steinberg::IBStream* s) override;
    tresult getControllerStateOut(Steinberg::IBStream* s) override;
    int32 PLUGIN_API getParameterCount() override;
    tresult PLUGIN_API getParameterInfo(int32 index, Steinberg::Vst::ParameterInfo& info) override;
    tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id,
                                             Steinberg::Vst::ParamValue normalized,
                                             Steinberg::Vst::String128 string) override;
    tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id,
                                             Steinberg::Vst::TChar* string,
                                             Steinberg::Vst::ParamValue& normalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API
    normalizedParamToPlain(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue v) override;
    Steinberg::Vst::ParamValue PLUGIN_API
    plainParamToNormalized(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue v) override;
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) override;
    tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id,
                                          Steinberg::Vst::ParamValue value) override;
    tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
    Steinberg::IPlugView* PLUGIN_API createView(FIDString name) override;

    // IProcessContextRequirements: the bridge passes no transport to the plugin.
    uint32 PLUGIN_API getProcessContextRequirements() override { return 0; }

    // The CLAP plugin behind this component (null before initialize), for the
    // project's in-process tests.
    const clap_plugin* clapPlugin() const { return plugin_; }

    // The view's side (main thread).
    const clap_plugin_gui* gui() const { return gui_; }
    void viewClosed(View* v);
    // The host's run loop for the plugin's timers: from the view's frame, or null when
    // the frame goes (the context's own run loop, if any, is used then).
    void setFrameRunLoop(FUnknown* frame);
    // Timer tick from the host's run loop (main thread).
    void onTimer(clap_id id);
    // Tells the host's component handler what the plugin queued for it, runs the
    // plugin's main-thread callback and flushes values outside processing. Main thread.
    void pumpMain() { pump(true); }

private:
    ~Bridge();
    bool onMainThread() const { return std::this_thread::get_id() == mainThread_; }
    // pumpMain, sending the restarts the plugin asked for only when `restarts` (false
    // inside the calls a host makes during a preset load).
    void pump(bool restarts);
    // Hands the edits in out_ to the component handler.
    void deliverEdits();
    // [main-thread] Runs the plugin's flush with `in` when no process call runs or
    // can start meanwhile (inactive, or active while the host does not process);
    // false when it did not.
    bool flushOutsideProcessing(const clap_input_events* in);
    // [main-thread] The host has stopped processing: it said so, or no block came
    // for a while.
    bool hostIdle();
    // [audio-thread] Claims the plugin for a process call; false when the main
    // thread's flush did not end in time.
    bool enterProcess();
    void teardown();
    bool refreshValues(); // true when a value changed
    void stopAndDeactivate();
    void notifyLatency();
    void restart(int32 flags);
    int32_t channelsOf(bool isInput) const;
    void useRunLoop(const IPtr<Steinberg::Linux::IRunLoop>& loop);

    // The clap_host given to the plugin, and its callbacks.
    static const void* hostExtension(const clap_host* h, const char* id);
    static void hostRequestRestart(const clap_host* h);
    static void hostRequestProcess(const clap_host* h);
    static void hostRequestCallback(const clap_host* h);
    static void hostParamsRescan(const clap_host* h, clap_param_rescan_flags flags);
    static void hostParamsClear(const clap_host* h, clap_id id, clap_param_clear_flags flags);
    static void hostParamsFlush(const clap_host* h);
    static void hostLatencyChanged(const clap_host* h);
    static bool hostPortsFlagSupported(const clap_host* h, uint32_t flag);
    static void hostPortsRescan(const clap_host* h, uint32_t flags);
    static void hostMarkDirty(const clap_host* h);
    static bool hostRegisterTimer(const clap_host* h, uint32_t periodMs, clap_id* id);
    static bool hostUnregisterTimer(const clap_host* h, clap_id id);
    static void hostGuiHintsChanged(const clap_host* h);
    static bool hostGuiRequestResize(const clap_host* h, uint32_t width, uint32_t height);
    static bool hostGuiRequestShow(const clap_host* h);
    static bool hostGuiRequestHide(const clap_host* h);
    static void hostGuiClosed(const clap_host* h, bool wasDestroyed);
    static bool hostIsMainThread(const clap_host* h);
    static bool hostIsAudioThread(const clap_host* h);
    static Bridge* self(const clap_host* h) { return static_cast<Bridge*>(h->host_data); }

    RefCount refs_;
    const clap_plugin_factory* factory_;
    std::string pluginId_;
    clap_host host_;
    int initCount_ = 0;
    std::thread::id mainThread_;
    std::atomic<std::thread::id> audioThread_{};
    IPtr<FUnknown> context_; // the host context given to initialize

    // The plugin and the extensions it offers (null when it does not).
    const clap_plugin* plugin_ = nullptr;
    const clap_plugin_params* params_ = nullptr;
    const clap_plugin_state* state_ = nullptr;
    const clap_plugin_latency* latencyExt_ = nullptr;
    const clap_plugin_audio_ports* ports_ = nullptr;
    const clap_plugin_configurable_audio_ports* cap_ = nullptr;
    const clap_plugin_gui* gui_ = nullptr;
    const clap_plugin_timer_support* timerExt_ = nullptr;

    ParamTable table_;
    // The normalised value of each parameter (by table index) as the controller knows
    // it: set by the host, by the block's parameter changes and by the plugin's edits.
    std::unique_ptr<std::atomic<double>[]> values_;

    Steinberg::Vst::ProcessSetup setup_;
    std::atomic<bool> active_{false};         // the plugin is activated
    std::atomic<bool> wantProcessing_{false}; // the host announced processing
    std::atomic<bool> clapProcessing_{false}; // start_processing has succeeded
    std::atomic<uint32> latency_{0};
    int64_t steadyTime_ = 0; // samples processed since activation (audio thread)
    ParamEvents audioIn_;    // audio thread
    ParamEvents mainIn_;     // main thread, outside processing
    OutQueue out_;

    // The plugin's process and its flush never run at once: the audio thread holds
    // PROCESSING for the whole of a process call, the main thread FLUSHING for a flush
    // it makes while the host does not process.
    enum Busy : int { FREE, PROCESSING, FLUSHING };
    std::atomic<int> busy_{FREE};
    std::atomic<uint32_t> processCalls_{0};        // counted by the audio thread
    uint32_t seenCalls_ = 0;                       // the count the main thread last saw,
    std::chrono::steady_clock::time_point seenAt_; // and when it saw it change

    IPtr<Steinberg::Vst::IComponentHandler> handler_;
    std::atomic<bool> flushWanted_{false};
    std::atomic<bool> callbackWanted_{false};
    std::atomic<int32> restartWanted_{0}; // RestartFlags the plugin asked for
    std::atomic<bool> pumping_{false};

    // The editor view (not owned: it owns a reference to this object) and the
    // plugin's timers, served by the host's run loop when there is one.
    View* view_ = nullptr;
    IPtr<Steinberg::Linux::IRunLoop> frameLoop_;   // from the view's frame
    IPtr<Steinberg::Linux::IRunLoop> contextLoop_; // from the host context
    IPtr<Steinberg::Linux::IRunLoop> loop_;        // the one in use
    // The bridge's own timer, for what waits for the main thread (pumpMain), on the
    // run loop of the host context (or, without one, of the component handler); it
    // stays there from initialize to terminate, wherever the plugin's timers go.
    IPtr<Steinberg::Linux::IRunLoop> pumpLoop_;
    IPtr<TimerHandler> pumpTimer_;
    void usePumpLoop(const IPtr<Steinberg::Linux::IRunLoop>& loop);
    struct Timer {
        clap_id id;
        uint32_t periodMs;
        IPtr<TimerHandler> handler;
        bool registered; // with loop_
    };
    std::vector<Timer> timers_;
    clap_id nextTimerId_ = 1;
};

// The CLAP plugin behind a component created by this module's factory, or null for
// any other object (for the project's in-process tests).
const clap_plugin* clapPluginOf(FUnknown* component);

} // namespace oeqvst
