// A small CLAP host of the project's own, used by the plugin tests, the command-line
// tools and the benchmarks. It loads a .clap (or wraps an entry record linked into the
// program), creates instances with a clap_host that offers or withholds the timer and
// parameter services, and builds the process record, event lists and streams a real
// host would pass. The thread that creates an instance is its main thread; the caller
// plays the host's audio thread too, on that thread or on one of its own.
//
// The host also checks both sides against CLAP's rules. It records its main thread
// when an instance is created and flags every host service the plugin calls from a
// thread the CLAP headers do not allow (timers, parameter rescan and clear, latency
// changes: main thread only; a parameter flush request: never from inside an
// audio-thread call), and every one of those called from inside state.load: hosts
// that hold a lock across a load cannot take them then (a callback request is the
// way). It refuses lifecycle calls out of CLAP's order (a process before start, a
// start while inactive, an activation twice, ...) unless the options allow misuse on
// purpose. Every such break is recorded as a violation and reported.
#pragma once

#include <clap/entry.h>
#include <clap/events.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/timer-support.h>
#include <clap/host.h>
#include <clap/plugin-factory.h>
#include <clap/plugin.h>
#include <clap/process.h>
#include <clap/stream.h>

#include "clapx/clapx.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace oeqhost {

// One loaded plugin entry: a shared object opened with dlopen, or an entry record
// that is part of the running program. The entry is initialised on open and
// deinitialised (and the object closed) on destruction, which must come after every
// instance created from it has been destroyed.
class Library {
public:
    // dlopen(path), look up "clap_entry", check clap_version_is_compatible, call
    // init(path) and fetch the "clap.plugin-factory". Null with *error set on failure.
    static std::unique_ptr<Library> open(const std::string& path, std::string* error = nullptr);
    // An entry record linked into this program; init(path) is called with the given path.
    static std::unique_ptr<Library> wrap(const clap_plugin_entry* entry,
                                         const std::string& path = "",
                                         std::string* error = nullptr);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    const clap_plugin_entry* entry() const { return entry_; }
    const clap_plugin_factory* factory() const { return factory_; }
    const std::string& path() const { return path_; }
    // Number of plugins the factory offers, and the descriptor at index (null past the end).
    uint32_t count() const;
    const clap_plugin_descriptor* descriptor(uint32_t index) const;
    // A symbol of the loaded object (null for a wrapped entry or a missing name).
    void* symbol(const char* name) const;

private:
    Library() = default;
    void* handle_ = nullptr;
    const clap_plugin_entry* entry_ = nullptr;
    const clap_plugin_factory* factory_ = nullptr;
    std::string path_;
};

// What the host offers an instance, and how it treats rule breaks. The services are
// on by default; a test withholds one to check the plugin works without it
// (get_extension then answers null).
struct HostOptions {
    bool offerTimer = true;   // "clap.timer-support"
    bool offerParams = true;  // "clap.params"
    bool offerLatency = true; // "clap.latency"
    const char* name = "oeq-host";
    const char* version = "1.0";
    // Passes lifecycle calls made out of CLAP's order on to the plugin, for a test of
    // the plugin's own defences. Off: such a call is refused and recorded.
    bool allowMisuse = false;
    // Told of every violation as it is recorded, on the thread that caused it (the
    // test fixture turns each into a test failure). Empty: written to stderr.
    std::function<void(const std::string&)> onViolation;
};

// A registered host timer.
struct Timer {
    clap_id id;
    uint32_t periodMs;
};

// Input event list: events are copied in and handed out in push order.
class InputEvents {
public:
    InputEvents();
    InputEvents(const InputEvents&) = delete;
    InputEvents& operator=(const InputEvents&) = delete;
    // A CLAP_EVENT_PARAM_VALUE in the given space, note_id/port/channel/key -1.
    void pushParam(clap_id paramId, double value, uint32_t time = 0,
                   uint16_t spaceId = CLAP_CORE_EVENT_SPACE_ID);
    // A CLAP_EVENT_PARAM_MOD (modulation amount) for paramId.
    void pushParamMod(clap_id paramId, double amount, uint32_t time = 0);
    // Any event: header->size bytes are copied.
    void push(const clap_event_header* event);
    void clear();
    uint32_t size() const { return uint32_t(offsets_.size()); }
    const clap_event_header* at(uint32_t index) const;
    const clap_input_events* list() const { return &list_; }

private:
    static uint32_t listSize(const clap_input_events* list);
    static const clap_event_header* listGet(const clap_input_events* list, uint32_t index);
    std::vector<uint64_t> store_; // 8-byte aligned copies of the events
    std::vector<size_t> offsets_; // start of each event in store_, in uint64 units
    clap_input_events list_;
};

// Output event list: records every event the plugin pushes (copied), unless told to
// refuse them, in which case try_push answers false and nothing is kept. A bounded list
// (capacity) takes that many events and refuses the rest, as hosts' fixed lists do.
class OutputEvents {
public:
    OutputEvents();
    OutputEvents(const OutputEvents&) = delete;
    OutputEvents& operator=(const OutputEvents&) = delete;
    bool refuse = false;
    uint32_t capacity = UINT32_MAX; // events kept before try_push refuses
    uint32_t attempts = 0;          // try_push calls, accepted or not
    void clear();                   // drops the recorded events and zeroes attempts
    // Room for this many events of up to 64 bytes, so recording them allocates nothing
    // (for checks that count the plugin's heap use). clear() keeps the room.
    void reserve(size_t events);
    uint32_t size() const { return uint32_t(offsets_.size()); }
    const clap_event_header* at(uint32_t index) const;
    const clap_output_events* list() const { return &list_; }

private:
    static bool tryPush(const clap_output_events* list, const clap_event_header* event);
    std::vector<uint64_t> store_;
    std::vector<size_t> offsets_;
    clap_output_events list_;
};

// A clap_istream reading from a string.
class IStream {
public:
    explicit IStream(std::string data = {});
    IStream(const IStream&) = delete;
    IStream& operator=(const IStream&) = delete;
    std::string data;
    size_t pos = 0;        // bytes handed out so far
    size_t chunk = 0;      // most bytes per read (0: as many as asked)
    long failAt = -1;      // when pos reaches this, read answers -1 (a read error)
    uint32_t reads = 0;    // read calls
    size_t largestAsk = 0; // the largest size a read call asked for
    const clap_istream* stream() const { return &stream_; }

private:
    static int64_t read(const clap_istream* s, void* buffer, uint64_t size);
    clap_istream stream_;
};

// A clap_ostream appending to a string.
class OStream {
public:
    OStream();
    OStream(const OStream&) = delete;
    OStream& operator=(const OStream&) = delete;
    std::string data;
    size_t chunk = 0;    // most bytes accepted per write (0: all)
    long failAfter = -1; // once this many bytes are written, write answers failResult
    int64_t failResult = -1;
    uint32_t writes = 0; // write calls
    const clap_ostream* stream() const { return &stream_; }

private:
    static int64_t write(const clap_ostream* s, const void* buffer, uint64_t size);
    clap_ostream stream_;
};

// How one audio port's buffer is laid out.
enum class Width { F32, F64, Both, None };
struct PortSpec {
    uint32_t channels = 2;
    Width width = Width::F32;
};

// The process record with its own buffers and event lists. Buffers hold frames()
// samples per channel, zero at construction and after resize.
class Process {
public:
    Process(std::vector<PortSpec> inputs, std::vector<PortSpec> outputs, uint32_t frames);
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    void resize(uint32_t frames);
    uint32_t frames() const { return frames_; }
    // frames_count of the next call (at most frames(); 0 allowed).
    uint32_t framesCount;

    float* in(uint32_t port, uint32_t channel);
    float* out(uint32_t port, uint32_t channel);
    double* in64(uint32_t port, uint32_t channel);
    double* out64(uint32_t port, uint32_t channel);
    void clearOutputs(float value = 0.f); // fills every output buffer (both widths)

    // The port records as the plugin sees them; change them for odd layouts
    // (a null data32, a channel count that lies, and so on).
    std::vector<clap_audio_buffer>& inputs() { return inRec_; }
    std::vector<clap_audio_buffer>& outputs() { return outRec_; }

    InputEvents inEvents;
    OutputEvents outEvents;
    bool nullInEvents = false;  // pass in_events as a null pointer
    bool nullOutEvents = false; // pass out_events as a null pointer
    int64_t steadyTime = 0;     // advanced by framesCount after every call

    // The record for the next call; pointers stay valid until resize or destruction.
    const clap_process* record();

private:
    void build();
    uint32_t frames_;
    std::vector<PortSpec> inSpec_, outSpec_;
    std::vector<std::vector<float>> in32_, out32_;
    std::vector<std::vector<double>> in64_, out64_;
    std::vector<std::vector<float*>> inPtr32_, outPtr32_;
    std::vector<std::vector<double*>> inPtr64_, outPtr64_;
    std::vector<clap_audio_buffer> inRec_, outRec_;
    clap_process rec_;
};

// One plugin instance with its own clap_host record.
class Instance {
public:
    // Creates the plugin with the given id (the first descriptor's id when null) and
    // calls init. Null with *error set when create or init fails.
    static std::unique_ptr<Instance> create(const Library& lib, const char* pluginId = nullptr,
                                            HostOptions options = {}, std::string* error = nullptr);
    // Stops and deactivates when needed, then destroys the plugin: the plugin is
    // never destroyed while active.
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const clap_plugin* plugin() const { return plugin_; }
    const clap_host* host() const { return &host_; }
    const HostOptions& options() const { return options_; }

    // Lifecycle, tracking what the host has done so the destructor can undo it.
    // A call out of CLAP's order is refused (false, CLAP_PROCESS_ERROR or nothing
    // done) and recorded, unless the options allow misuse:
    //   activate    [main-thread & !active]
    //   deactivate  [main-thread & active]; stops processing first when needed
    //   start       [audio-thread & active & !processing]
    //   stop        [audio-thread & active & processing]
    //   reset       [audio-thread & active]
    //   process     [audio-thread & active & processing]
    //   flushParams [active ? audio-thread : main-thread]
    // The caller chooses its audio thread; the calls on it must not overlap.
    bool activate(double rate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool start();
    void stop();
    void reset();
    bool isActive() const { return active_; }
    bool isProcessing() const { return processing_; }
    // Turns HostOptions::allowMisuse on or off for the calls that follow.
    void allowMisuse(bool on) { options_.allowMisuse = on; }

    // The plugin's extension, typed: ext<clap_plugin_params>(CLAP_EXT_PARAMS).
    template <class T> const T* ext(const char* id) const {
        return static_cast<const T*>(plugin_->get_extension(plugin_, id));
    }

    // One process call with p's record; advances p.steadyTime.
    clap_process_status process(Process& p);

    // Parameter and state shortcuts through "clap.params" and "clap.state"
    // (false when the plugin lacks the extension or the call fails).
    bool paramValue(clap_id id, double* out) const;
    bool saveState(std::string* out) const;
    bool loadState(const std::string& data) const;
    // clap_plugin_params.flush, counted as an audio-thread call while active.
    bool flushParams(const InputEvents& in, OutputEvents& out);

    // Every rule break recorded so far, oldest first: host services the plugin called
    // from a forbidden thread, and lifecycle calls refused for their order.
    std::vector<std::string> violations() const;
    void clearViolations();

    // Host side bookkeeping, as seen from the plugin's calls into the host.
    uint32_t flushRequests = 0;                // clap_host_params.request_flush
    uint32_t rescanRequests = 0;               // clap_host_params.rescan
    clap_param_rescan_flags rescanFlags = 0;   // the flags of the last rescan
    uint32_t restartRequests = 0;              // clap_host.request_restart
    uint32_t processRequests = 0;              // clap_host.request_process
    std::atomic<uint32_t> callbackRequests{0}; // clap_host.request_callback (any thread)
    uint32_t latencyChanges = 0;               // clap_host_latency.changed
    std::vector<std::string> extensionQueries; // every id passed to get_extension
    std::vector<Timer> timers;                 // currently registered timers
    // Run inside the plugin's call, after the bookkeeping, when set: a test's host that
    // acts from inside those calls (closes the editor, say).
    std::function<void()> onRescan;       // clap_host_params.rescan
    std::function<void()> onFlushRequest; // clap_host_params.request_flush
    // "clap.log", offered while set: each message with its severity.
    std::function<void(clap_log_severity, const char*)> onLog;
    // Calls the plugin's on_timer once for every registered timer; answers how many
    // ticks were delivered (0 when the plugin has no "clap.timer-support").
    int tickTimers();
    // Calls the plugin's on_main_thread once when it asked for a callback since the last
    // call, as a host's main loop does; answers whether it called. [main-thread]
    bool runCallback();

private:
    Instance() = default;
    class AudioCall;
    void violation(std::string what);
    bool onMainThread() const { return std::this_thread::get_id() == mainThread_; }
    bool inAudioCall() const;
    // Records a call of a [main-thread] host service from another thread, or from
    // inside state.load.
    void requireMainThread(const char* service);
    // Records and refuses (false) a lifecycle call whose condition does not hold,
    // unless misuse is allowed.
    bool allowed(bool inOrder, const char* what);

    static const void* hostExt(const clap_host* h, const char* id);
    static void hostRestart(const clap_host* h);
    static void hostProcess(const clap_host* h);
    static void hostCallback(const clap_host* h);
    static void paramsRescan(const clap_host* h, clap_param_rescan_flags flags);
    static void paramsClear(const clap_host* h, clap_id id, clap_param_clear_flags flags);
    static void paramsFlush(const clap_host* h);
    static bool timerRegister(const clap_host* h, uint32_t periodMs, clap_id* id);
    static bool timerUnregister(const clap_host* h, clap_id id);
    static void latencyChanged(const clap_host* h);
    static void logMessage(const clap_host* h, clap_log_severity severity, const char* msg);

    clap_host host_{};
    clap_host_params hostParams_{};
    clap_host_timer_support hostTimer_{};
    clap_host_latency hostLatency_{};
    clap_host_log hostLog_{};
    HostOptions options_;
    const clap_plugin* plugin_ = nullptr;
    std::thread::id mainThread_;
    clap_id nextTimer_ = 1;
    bool active_ = false;
    bool processing_ = false;
    bool activating_ = false;      // inside the plugin's activate
    mutable bool loading_ = false; // inside the plugin's state.load
    uint32_t callbacksRun_ = 0;
    mutable std::mutex violationsMtx_;
    std::vector<std::string> violations_;
};

} // namespace oeqhost
