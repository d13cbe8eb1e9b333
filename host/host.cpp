/*
 * A small host for plugins using the CLAP interface. Library loads a shared object, or wraps an
 * entry record already linked in, and keeps its factory. Instance creates one plugin from it,
 * drives its lifecycle calls, and answers the plugin's host callbacks while counting requests and
 * recording rule breaks. InputEvents, OutputEvents, IStream and OStream fill in CLAP's callback
 * records over plain buffers, each putting its own address in the record's ctx so the static
 * callbacks can find it; Process owns the audio buffers and builds the clap_process record that
 * process hands over. Lifecycle calls check their order and thread through allowed.
 */
#include "host/host.h"

#include <clap/ext/state.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace oeqhost {

namespace {
// A null error pointer means the caller wants no text, and the message is dropped.
void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Copies an event into an 8-byte aligned store and remembers where it starts.
void storeEvent(std::vector<uint64_t>& store, std::vector<size_t>& offsets,
                const clap_event_header* event) {
    // A size below the header's is raised to it, so the stored record can still be read as a
    // header; bytes past event->size stay zero from the resize. Example: a 40-byte event takes 5
    // words and a 41-byte one takes 6.
    uint32_t bytes = std::max<uint32_t>(event->size, sizeof(clap_event_header));
    size_t words = (bytes + 7) / 8;
    // Offsets count 8-byte words, not bytes, and unlike pointers they stay valid when the store
    // reallocates.
    size_t at = store.size();
    store.resize(at + words, 0);
    std::memcpy(store.data() + at, event, event->size);
    offsets.push_back(at);
}
} // namespace

// ---------------------------------------------------------------- Library

std::unique_ptr<Library> Library::open(const std::string& path, std::string* error) {
    // RTLD_NOW resolves every symbol at load, so a missing one fails here instead of at a later
    // call; RTLD_LOCAL keeps the plugin's symbols out of the global namespace.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        setError(error, "cannot load " + path + ": " + (why ? why : "unknown error"));
        return nullptr;
    }
    auto entry = static_cast<const clap_plugin_entry*>(dlsym(handle, "clap_entry"));
    if (!entry) {
        setError(error, path + " has no clap_entry symbol");
        dlclose(handle);
        return nullptr;
    }
    // wrap runs the entry's init. If wrap fails, no Library owns the handle yet, so it is closed
    // here.
    auto lib = wrap(entry, path, error);
    if (!lib) {
        dlclose(handle);
        return nullptr;
    }
    // Set only here, so a Library made by wrap alone has no handle, and its destructor and symbol
    // skip dlclose and dlsym.
    lib->handle_ = handle;
    return lib;
}

std::unique_ptr<Library> Library::wrap(const clap_plugin_entry* entry, const std::string& path,
                                       std::string* error) {
    if (!entry) {
        setError(error, "no entry record");
        return nullptr;
    }
    // Checked before init, so the code of an incompatible entry is never called.
    if (!clap_version_is_compatible(entry->clap_version)) {
        setError(error, "incompatible CLAP version " + std::to_string(entry->clap_version.major) +
                            "." + std::to_string(entry->clap_version.minor));
        return nullptr;
    }
    // A missing init counts as a failure; deinit is not called then, because init never succeeded.
    if (!entry->init || !entry->init(path.c_str())) {
        setError(error, "the entry's init failed");
        return nullptr;
    }
    auto factory =
        entry->get_factory
            ? static_cast<const clap_plugin_factory*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID))
            : nullptr;
    if (!factory) {
        // init succeeded, so it is paired with deinit before giving up.
        if (entry->deinit) entry->deinit();
        setError(error, "no plugin factory");
        return nullptr;
    }
    std::unique_ptr<Library> lib(new Library());
    lib->entry_ = entry;
    lib->factory_ = factory;
    lib->path_ = path;
    return lib;
}

// deinit runs before dlclose, while the plugin's code is still mapped. Instances created from this
// Library call into that code, so they must be destroyed first.
Library::~Library() {
    if (entry_ && entry_->deinit) entry_->deinit();
    if (handle_) dlclose(handle_);
}

// count and descriptor pass straight to the factory; create uses descriptor(0) when it is given no
// plugin id.
uint32_t Library::count() const {
    return factory_->get_plugin_count(factory_);
}

const clap_plugin_descriptor* Library::descriptor(uint32_t index) const {
    return factory_->get_plugin_descriptor(factory_, index);
}

// Null for a wrapped entry, which has no handle to look symbols up in.
void* Library::symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

// ---------------------------------------------------------------- events

InputEvents::InputEvents() {
    // The record points back at this object through ctx, and the static callbacks cast it back to
    // reach size and at.
    list_.ctx = this;
    list_.size = &InputEvents::listSize;
    list_.get = &InputEvents::listGet;
}

uint32_t InputEvents::listSize(const clap_input_events* list) {
    return static_cast<const InputEvents*>(list->ctx)->size();
}

const clap_event_header* InputEvents::listGet(const clap_input_events* list, uint32_t index) {
    return static_cast<const InputEvents*>(list->ctx)->at(index);
}

namespace {
// A parameter event (value or modulation) addressed to every note, port, channel and key.
template <typename Ev>
Ev paramEvent(uint16_t type, clap_id paramId, uint32_t time, uint16_t spaceId) {
    // Zero-initialised, so the fields not set here are 0. header.size covers the whole record, so
    // storeEvent also copies the value or amount that the caller sets afterwards.
    Ev ev{};
    ev.header.size = sizeof ev;
    ev.header.time = time;
    ev.header.space_id = spaceId;
    ev.header.type = type;
    ev.param_id = paramId;
    ev.note_id = -1;
    ev.port_index = -1;
    ev.channel = -1;
    ev.key = -1;
    return ev;
}
} // namespace

// Events are stored in the order they are pushed; nothing sorts them by time.
void InputEvents::pushParam(clap_id paramId, double value, uint32_t time, uint16_t spaceId) {
    auto ev = paramEvent<clap_event_param_value>(CLAP_EVENT_PARAM_VALUE, paramId, time, spaceId);
    ev.value = value;
    push(&ev.header);
}

// Modulation events always go in the core event space.
void InputEvents::pushParamMod(clap_id paramId, double amount, uint32_t time) {
    auto ev = paramEvent<clap_event_param_mod>(CLAP_EVENT_PARAM_MOD, paramId, time,
                                               CLAP_CORE_EVENT_SPACE_ID);
    ev.amount = amount;
    push(&ev.header);
}

void InputEvents::push(const clap_event_header* event) {
    storeEvent(store_, offsets_, event);
}

void InputEvents::clear() {
    store_.clear();
    offsets_.clear();
}

// An index out of range gives null instead of throwing.
const clap_event_header* InputEvents::at(uint32_t index) const {
    if (index >= offsets_.size()) return nullptr;
    return reinterpret_cast<const clap_event_header*>(store_.data() + offsets_[index]);
}

OutputEvents::OutputEvents() {
    list_.ctx = this;
    list_.try_push = &OutputEvents::tryPush;
}

// attempts counts every call, refused ones included. refuse and capacity let a test make the queue
// reject the plugin's events.
bool OutputEvents::tryPush(const clap_output_events* list, const clap_event_header* event) {
    auto self = static_cast<OutputEvents*>(list->ctx);
    ++self->attempts;
    if (self->refuse || !event || self->size() >= self->capacity) return false;
    storeEvent(self->store_, self->offsets_, event);
    return true;
}

void OutputEvents::clear() {
    store_.clear();
    offsets_.clear();
    // attempts starts again from zero along with the events.
    attempts = 0;
}

void OutputEvents::reserve(size_t events) {
    // Reserves 8 words, or 64 bytes, per event as an estimate; bigger events still make the store
    // grow.
    store_.reserve(events * 8);
    offsets_.reserve(events);
}

const clap_event_header* OutputEvents::at(uint32_t index) const {
    if (index >= offsets_.size()) return nullptr;
    return reinterpret_cast<const clap_event_header*>(store_.data() + offsets_[index]);
}

// ---------------------------------------------------------------- streams

IStream::IStream(std::string d) : data(std::move(d)) {
    stream_.ctx = this;
    stream_.read = &IStream::read;
}

// pos counts the bytes already handed out. When failAt is non-negative, reads are cut short so
// they end exactly at that offset, and any read that starts there returns -1; a non-zero chunk
// caps each read. Example: 10 bytes, chunk 3, failAt 7 give reads of 3, 3 and 1, then -1. At the
// end of the data, with no failAt, a read returns 0.
int64_t IStream::read(const clap_istream* s, void* buffer, uint64_t size) {
    auto self = static_cast<IStream*>(s->ctx);
    ++self->reads;
    // Records the largest buffer the plugin offered, whether or not it was filled.
    self->largestAsk = std::max<size_t>(self->largestAsk, size);
    if (self->failAt >= 0 && self->pos >= size_t(self->failAt)) return -1;
    size_t n = std::min<uint64_t>(size, self->data.size() - self->pos);
    if (self->chunk) n = std::min(n, self->chunk);
    if (self->failAt >= 0) n = std::min(n, size_t(self->failAt) - self->pos);
    std::memcpy(buffer, self->data.data() + self->pos, n);
    self->pos += n;
    return int64_t(n);
}

OStream::OStream() {
    stream_.ctx = this;
    stream_.write = &OStream::write;
}

// When failAfter is non-negative it caps the total number of bytes accepted: a write is cut short
// to reach it, and once it is reached every write returns failResult. A non-zero chunk caps each
// write, so the plugin sees short writes. Example: failAfter 5 with two writes of 4 bytes accepts
// 4, then 1, and a third write gets failResult.
int64_t OStream::write(const clap_ostream* s, const void* buffer, uint64_t size) {
    auto self = static_cast<OStream*>(s->ctx);
    ++self->writes;
    size_t n = size;
    if (self->failAfter >= 0) {
        if (self->data.size() >= size_t(self->failAfter)) return self->failResult;
        n = std::min(n, size_t(self->failAfter) - self->data.size());
    }
    if (self->chunk) n = std::min(n, self->chunk);
    self->data.append(static_cast<const char*>(buffer), n);
    return int64_t(n);
}

// ---------------------------------------------------------------- process

Process::Process(std::vector<PortSpec> inputs, std::vector<PortSpec> outputs, uint32_t frames)
    : framesCount(frames), frames_(frames), inSpec_(std::move(inputs)),
      outSpec_(std::move(outputs)) {
    build();
}

// Rebuilding reallocates every buffer and zeroes it, so pointers taken earlier from in(), out() or
// a record are no longer valid.
void Process::resize(uint32_t frames) {
    frames_ = frames;
    framesCount = frames;
    build();
}

// For each port and each width it allocates one contiguous block of channels times frames samples,
// plus a table of per-channel pointers into that block; the clap_audio_buffer records point at
// those tables. Width::Both gives a port both. Example: 2 channels, 64 frames, F32 gives 128
// floats, with pointers at offsets 0 and 64.
void Process::build() {
    auto make = [this](const std::vector<PortSpec>& spec, std::vector<std::vector<float>>& b32,
                       std::vector<std::vector<double>>& b64, std::vector<std::vector<float*>>& p32,
                       std::vector<std::vector<double*>>& p64,
                       std::vector<clap_audio_buffer>& rec) {
        size_t ports = spec.size();
        // The pointer tables are filled only after each buffer has its final size, so they never
        // point into storage that later moves.
        b32.assign(ports, {});
        b64.assign(ports, {});
        p32.assign(ports, {});
        p64.assign(ports, {});
        rec.assign(ports, clap_audio_buffer{});
        for (size_t i = 0; i < ports; ++i) {
            uint32_t ch = spec[i].channels;
            bool w32 = spec[i].width == Width::F32 || spec[i].width == Width::Both;
            bool w64 = spec[i].width == Width::F64 || spec[i].width == Width::Both;
            if (w32) b32[i].assign(size_t(ch) * frames_, 0.f);
            if (w64) b64[i].assign(size_t(ch) * frames_, 0.0);
            for (uint32_t c = 0; c < ch; ++c) {
                if (w32) p32[i].push_back(b32[i].data() + size_t(c) * frames_);
                if (w64) p64[i].push_back(b64[i].data() + size_t(c) * frames_);
            }
            // A width the port does not carry leaves its pointer null.
            rec[i].data32 = w32 ? p32[i].data() : nullptr;
            rec[i].data64 = w64 ? p64[i].data() : nullptr;
            rec[i].channel_count = ch;
            rec[i].latency = 0;
            rec[i].constant_mask = 0;
        }
    };
    make(inSpec_, in32_, in64_, inPtr32_, inPtr64_, inRec_);
    make(outSpec_, out32_, out64_, outPtr32_, outPtr64_, outRec_);
}

// at() throws std::out_of_range for a port or channel that does not exist, and also for a width
// the port lacks, because its pointer table is empty.
float* Process::in(uint32_t port, uint32_t channel) {
    return inPtr32_.at(port).at(channel);
}
float* Process::out(uint32_t port, uint32_t channel) {
    return outPtr32_.at(port).at(channel);
}
double* Process::in64(uint32_t port, uint32_t channel) {
    return inPtr64_.at(port).at(channel);
}
double* Process::out64(uint32_t port, uint32_t channel) {
    return outPtr64_.at(port).at(channel);
}

// The 64-bit buffers get the same value, widened.
void Process::clearOutputs(float value) {
    for (auto& b : out32_) std::fill(b.begin(), b.end(), value);
    for (auto& b : out64_) std::fill(b.begin(), b.end(), double(value));
}

// Rebuilt from the current fields on each call, so changes to framesCount, steadyTime or the null
// flags take effect at the next process. Empty port lists give null arrays with a count of 0, and
// the transport is always null.
const clap_process* Process::record() {
    rec_ = clap_process{};
    rec_.steady_time = steadyTime;
    rec_.frames_count = framesCount;
    rec_.transport = nullptr;
    rec_.audio_inputs = inRec_.empty() ? nullptr : inRec_.data();
    rec_.audio_outputs = outRec_.empty() ? nullptr : outRec_.data();
    rec_.audio_inputs_count = uint32_t(inRec_.size());
    rec_.audio_outputs_count = uint32_t(outRec_.size());
    rec_.in_events = nullInEvents ? nullptr : inEvents.list();
    rec_.out_events = nullOutEvents ? nullptr : outEvents.list();
    return &rec_;
}

// ---------------------------------------------------------------- instance

namespace {
// host_data holds the Instance, and create sets it.
Instance* self(const clap_host* h) {
    return static_cast<Instance*>(h->host_data);
}

// The instance whose audio-thread call (start, stop, reset, process, an active flush)
// the current thread is inside of, if any.
thread_local const Instance* tlAudioCall = nullptr;
} // namespace

// Marks the current thread as the instance's audio thread for the length of a call.
class Instance::AudioCall {
public:
    // Saves the earlier marker and restores it on exit, so nested calls, including calls for other
    // instances, unwind correctly.
    explicit AudioCall(const Instance* in) : saved_(tlAudioCall) { tlAudioCall = in; }
    ~AudioCall() { tlAudioCall = saved_; }
    AudioCall(const AudioCall&) = delete;
    AudioCall& operator=(const AudioCall&) = delete;

private:
    const Instance* saved_;
};

bool Instance::inAudioCall() const {
    return tlAudioCall == this;
}

// Stored under the lock because host callbacks may come from any thread. The handler or stderr
// message runs after the lock is released, so a handler that calls violations() does not deadlock
// on the non-recursive mutex.
void Instance::violation(std::string what) {
    {
        std::lock_guard<std::mutex> lock(violationsMtx_);
        violations_.push_back(what);
    }
    if (options_.onViolation)
        options_.onViolation(what);
    else
        std::fprintf(stderr, "oeq-host: %s\n", what.c_str());
}

std::vector<std::string> Instance::violations() const {
    std::lock_guard<std::mutex> lock(violationsMtx_);
    return violations_;
}

void Instance::clearViolations() {
    std::lock_guard<std::mutex> lock(violationsMtx_);
    violations_.clear();
}

// Only reports; the caller goes on either way.
void Instance::requireMainThread(const char* service) {
    if (!onMainThread()) violation(std::string(service) + " called off the main thread");
    if (loading_) violation(std::string(service) + " called from inside state.load");
}

// A call in order passes silently. With allowMisuse set, a call out of order also passes to the
// plugin and is not reported; without it, the call is reported and refused.
bool Instance::allowed(bool inOrder, const char* what) {
    if (inOrder || options_.allowMisuse) return true;
    violation(std::string("refused ") + what);
    return false;
}

std::unique_ptr<Instance> Instance::create(const Library& lib, const char* pluginId,
                                           HostOptions options, std::string* error) {
    // With no id, the first descriptor the factory offers is used.
    if (!pluginId) {
        const clap_plugin_descriptor* d = lib.descriptor(0);
        if (!d) {
            setError(error, "the factory offers no plugin");
            return nullptr;
        }
        pluginId = d->id;
    }
    std::unique_ptr<Instance> inst(new Instance());
    inst->options_ = std::move(options);
    // Records the creating thread as the main thread.
    inst->mainThread_ = std::this_thread::get_id();
    clap_host& h = inst->host_;
    h.clap_version = CLAP_VERSION;
    // host_data must be set before create_plugin, which receives this record. The Instance is on
    // the heap, so the record's address stays fixed for the plugin's whole life.
    h.host_data = inst.get();
    h.name = inst->options_.name;
    h.vendor = "Orvel EQ project";
    h.url = "";
    h.version = inst->options_.version;
    h.get_extension = &Instance::hostExt;
    h.request_restart = &Instance::hostRestart;
    h.request_process = &Instance::hostProcess;
    h.request_callback = &Instance::hostCallback;
    inst->hostParams_.rescan = &Instance::paramsRescan;
    inst->hostParams_.clear = &Instance::paramsClear;
    inst->hostParams_.request_flush = &Instance::paramsFlush;
    inst->hostTimer_.register_timer = &Instance::timerRegister;
    inst->hostTimer_.unregister_timer = &Instance::timerUnregister;
    inst->hostLatency_.changed = &Instance::latencyChanged;
    inst->hostLog_.log = &Instance::logMessage;

    const clap_plugin_factory* f = lib.factory();
    inst->plugin_ = f->create_plugin(f, &inst->host_, pluginId);
    if (!inst->plugin_) {
        // plugin_ is still null here, so the discarded Instance's destructor does nothing.
        setError(error, std::string("the factory could not create ") + pluginId);
        return nullptr;
    }
    // A plugin whose init failed is destroyed here, and plugin_ is cleared so the destructor does
    // not destroy it a second time.
    if (!inst->plugin_->init(inst->plugin_)) {
        inst->plugin_->destroy(inst->plugin_);
        inst->plugin_ = nullptr;
        setError(error, std::string("init failed for ") + pluginId);
        return nullptr;
    }
    return inst;
}

// Tears down in this order: stop processing, deactivate, destroy. allowMisuse does not change it,
// and running off the main thread is reported but still goes ahead.
Instance::~Instance() {
    if (!plugin_) return;
    if (!onMainThread()) violation("destroy off the main thread");
    // Never destroy an active plugin, whatever the thread or the options.
    if (processing_) {
        // Lets callbacks made from stop_processing see the audio-thread marker.
        AudioCall on(this);
        plugin_->stop_processing(plugin_);
    }
    if (active_) plugin_->deactivate(plugin_);
    plugin_->destroy(plugin_);
}

bool Instance::activate(double rate, uint32_t minFrames, uint32_t maxFrames) {
    if (!allowed(onMainThread(), "activate off the main thread") ||
        !allowed(!active_, "activate: already active (deactivate first)"))
        return false;
    // activating_ lets latencyChanged accept a latency change made from inside activate.
    activating_ = true;
    bool ok = plugin_->activate(plugin_, rate, minFrames, maxFrames);
    activating_ = false;
    // A failed activate leaves active_ as it was; start treats processing_ the same way.
    active_ = active_ || ok;
    return ok;
}

void Instance::deactivate() {
    if (!allowed(onMainThread(), "deactivate off the main thread") ||
        !allowed(active_, "deactivate: not active"))
        return;
    // Stops processing first, so deactivate never reaches a plugin that is still processing.
    if (processing_) stop();
    plugin_->deactivate(plugin_);
    active_ = false;
}

bool Instance::start() {
    if (!allowed(active_, "start_processing: not active (activate first)") ||
        !allowed(!processing_, "start_processing: already processing"))
        return false;
    AudioCall on(this);
    bool ok = plugin_->start_processing(plugin_);
    processing_ = processing_ || ok;
    return ok;
}

void Instance::stop() {
    if (!allowed(processing_, "stop_processing: not processing")) return;
    AudioCall on(this);
    plugin_->stop_processing(plugin_);
    processing_ = false;
}

void Instance::reset() {
    if (!allowed(active_, "reset: not active")) return;
    AudioCall on(this);
    plugin_->reset(plugin_);
}

clap_process_status Instance::process(Process& p) {
    // The message names the first precondition that is not met: not active is checked before not
    // processing.
    if (!allowed(active_ && processing_,
                 active_ ? "process: not processing (start first)" : "process: not active"))
        return CLAP_PROCESS_ERROR;
    AudioCall on(this);
    clap_process_status st = plugin_->process(plugin_, p.record());
    // steadyTime advances by the block's frames whatever the status, so it gives the first sample
    // of the next block. Example: 64-frame blocks start at 0, 64 and 128.
    p.steadyTime += p.framesCount;
    return st;
}

bool Instance::flushParams(const InputEvents& in, OutputEvents& out) {
    auto params = ext<clap_plugin_params>(CLAP_EXT_PARAMS);
    if (!params) return false;
    // While active, flush is an audio-thread call, so it runs under AudioCall from whatever thread
    // calls it; while inactive, it is allowed only on the main thread.
    if (active_) {
        AudioCall on(this);
        params->flush(plugin_, in.list(), out.list());
    } else {
        if (!allowed(onMainThread(), "params flush off the main thread while inactive"))
            return false;
        params->flush(plugin_, in.list(), out.list());
    }
    return true;
}

bool Instance::paramValue(clap_id id, double* out) const {
    auto params = ext<clap_plugin_params>(CLAP_EXT_PARAMS);
    // False when the plugin has no params extension or refuses the id.
    return params && params->get_value(plugin_, id, out);
}

bool Instance::saveState(std::string* out) const {
    auto state = ext<clap_plugin_state>(CLAP_EXT_STATE);
    if (!state) return false;
    OStream os;
    bool ok = state->save(plugin_, os.stream());
    // out receives the bytes written even when save reports a failure.
    if (out) *out = os.data;
    return ok;
}

bool Instance::loadState(const std::string& data) const {
    auto state = ext<clap_plugin_state>(CLAP_EXT_STATE);
    if (!state) return false;
    // The stream reads its own copy of data, from the start. loading_ makes host services that
    // must not be called during load report a violation.
    IStream is(data);
    loading_ = true;
    const bool ok = state->load(plugin_, is.stream());
    loading_ = false;
    return ok;
}

// Calls every registered timer once, whatever its period, and returns how many were called.
// Because the list is copied, a timer unregistered during this round still gets its call.
int Instance::tickTimers() {
    auto ts = ext<clap_plugin_timer_support>(CLAP_EXT_TIMER_SUPPORT);
    if (!ts) return 0;
    // Copy first: a tick may register or unregister timers.
    std::vector<Timer> now = timers;
    for (const Timer& t : now) ts->on_timer(plugin_, t.id);
    return int(now.size());
}

// callbackRequests counts request_callback calls from any thread, and callbacksRun_ holds the
// count already served, so several requests between two runs give a single on_main_thread call.
// Example: three requests, then runCallback returns true after one call; a second runCallback
// returns false.
bool Instance::runCallback() {
    requireMainThread("on_main_thread");
    const uint32_t asked = callbackRequests.load();
    if (asked == callbacksRun_) return false;
    callbacksRun_ = asked;
    if (plugin_->on_main_thread) plugin_->on_main_thread(plugin_);
    return true;
}

// The host services. get_extension and the three requests of clap_host may come from
// any thread; the checks below follow the thread rule of each extension function.

const void* Instance::hostExt(const clap_host* h, const char* id) {
    // Each query is recorded in order, with null recorded as an empty string. An extension is
    // offered only while its option is on; log is offered only while onLog is set.
    Instance* in = self(h);
    in->extensionQueries.emplace_back(id ? id : "");
    if (!id) return nullptr;
    if (in->options_.offerParams && std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &in->hostParams_;
    if (in->options_.offerTimer && std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return &in->hostTimer_;
    if (in->options_.offerLatency && std::strcmp(id, CLAP_EXT_LATENCY) == 0)
        return &in->hostLatency_;
    if (in->onLog && std::strcmp(id, CLAP_EXT_LOG) == 0) return &in->hostLog_;
    return nullptr;
}

void Instance::hostRestart(const clap_host* h) {
    // Requests are only counted; the caller decides whether to act on them.
    ++self(h)->restartRequests;
}
void Instance::hostProcess(const clap_host* h) {
    ++self(h)->processRequests;
}
void Instance::hostCallback(const clap_host* h) {
    ++self(h)->callbackRequests;
}

void Instance::paramsRescan(const clap_host* h, clap_param_rescan_flags flags) {
    Instance* in = self(h);
    in->requireMainThread("clap_host_params.rescan");
    // Everything about the parameters may change only while the plugin is inactive.
    if ((flags & CLAP_PARAM_RESCAN_ALL) && in->active_)
        in->violation("clap_host_params.rescan(CLAP_PARAM_RESCAN_ALL) while active");
    // Counted even after a violation; rescanFlags keeps only the flags of the latest call.
    ++in->rescanRequests;
    in->rescanFlags = flags;
    if (in->onRescan) in->onRescan();
}

void Instance::paramsClear(const clap_host* h, clap_id, clap_param_clear_flags) {
    // Only the thread rule is checked; nothing is cleared.
    self(h)->requireMainThread("clap_host_params.clear");
}

void Instance::paramsFlush(const clap_host* h) {
    Instance* in = self(h);
    if (in->loading_) in->violation("clap_host_params.request_flush from inside state.load");
    // [thread-safe, !audio-thread]: from inside process or an active flush, the plugin
    // is already where the host would flush it.
    if (in->inAudioCall()) in->violation("clap_host_params.request_flush from the audio thread");
    // Counted even when a violation was reported above.
    ++in->flushRequests;
    if (in->onFlushRequest) in->onFlushRequest();
}

void Instance::logMessage(const clap_host* h, clap_log_severity severity, const char* msg) {
    Instance* in = self(h);
    if (in->onLog) in->onLog(severity, msg ? msg : "");
}

bool Instance::timerRegister(const clap_host* h, uint32_t periodMs, clap_id* id) {
    Instance* in = self(h);
    in->requireMainThread("clap_host_timer_support.register_timer");
    // A null id pointer is refused without using up an id.
    if (!id) return false;
    *id = in->nextTimer_++;
    in->timers.push_back({*id, periodMs});
    return true;
}

bool Instance::timerUnregister(const clap_host* h, clap_id id) {
    Instance* in = self(h);
    in->requireMainThread("clap_host_timer_support.unregister_timer");
    auto it = std::find_if(in->timers.begin(), in->timers.end(),
                           [id](const Timer& t) { return t.id == id; });
    // An unknown id, or one already removed, gives false.
    if (it == in->timers.end()) return false;
    in->timers.erase(it);
    return true;
}

void Instance::latencyChanged(const clap_host* h) {
    Instance* in = self(h);
    in->requireMainThread("clap_host_latency.changed");
    // The latency may change while inactive or during activate; an active plugin asks
    // for a restart instead.
    if (in->active_ && !in->activating_)
        in->violation("clap_host_latency.changed while active (request_restart instead)");
    // Counted whether or not a violation was reported.
    ++in->latencyChanges;
}

} // namespace oeqhost
