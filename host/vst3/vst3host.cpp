/*
 * Hosts a VST3 plugin on Linux. A Module opens the shared object, or wraps entry points linked
 * into the program, calls ModuleEntry and holds the factory until its destructor calls ModuleExit
 * and unloads the code, so it has to outlive the Plugins made from it. Plugin creates the
 * factory's first class as one component that must also answer IAudioProcessor and
 * IEditController, installs a Handler that records edits and restarts, and drives setup,
 * activation and state through Stream. Frame keeps the plugin's timers and fd handlers, each with
 * a reference held, and fires them only when the caller runs tick or poll. Block owns one input
 * and one output bus and builds the ProcessData for each call, with ParamChanges supplying the
 * parameter queues.
 */
#include "host/vst3/vst3host.h"

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <cstring>

namespace oeqvsthost {

using Steinberg::FUnknown;
using Steinberg::kInvalidArgument;
using Steinberg::kNoInterface;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;
using Steinberg::FUnknownPrivate::iidEqual;

namespace {
// queryInterface of a host object offering one interface I.
template <class I> tresult answer(I* self, const TUID iid, void** obj) {
    // A null out-pointer is refused first. A matching iid hands out the object with one reference
    // added, which the caller must release. Any other iid clears *obj so the caller never holds a
    // stale pointer.
    if (!obj) return kInvalidArgument;
    if (iidEqual(iid, FUnknown::iid) || iidEqual(iid, I::iid)) {
        self->addRef();
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}
} // namespace

// ---- Module ---------------------------------------------------------------------------

std::unique_ptr<Module> Module::open(const std::string& path, std::string* error) {
    // RTLD_NOW resolves every symbol at load, so a plugin with an unresolved symbol fails here
    // with dlerror's text. RTLD_LOCAL keeps its symbols out of the global namespace.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        if (error) *error = std::string("dlopen: ") + dlerror();
        return nullptr;
    }
    std::unique_ptr<Module> m(new Module);
    m->handle_ = h;
    auto get = reinterpret_cast<GetFactoryFn>(dlsym(h, "GetPluginFactory"));
    m->entry = reinterpret_cast<EntryFn>(dlsym(h, "ModuleEntry"));
    m->exit = reinterpret_cast<ExitFn>(dlsym(h, "ModuleExit"));
    // All three entry points are required. Returning null destroys m, whose destructor closes the
    // handle.
    if (!get || !m->entry || !m->exit) {
        if (error) *error = path + ": missing VST3 entry points";
        return nullptr;
    }
    return m->start(get, error) ? std::move(m) : nullptr;
}

std::unique_ptr<Module> Module::linked(GetFactoryFn get, EntryFn entry, ExitFn exit,
                                       std::string* error) {
    // There is no handle here, so ModuleEntry is passed null and the destructor skips dlclose.
    std::unique_ptr<Module> m(new Module);
    m->entry = entry;
    m->exit = exit;
    return m->start(get, error) ? std::move(m) : nullptr;
}

bool Module::start(GetFactoryFn get, std::string* error) {
    // When ModuleEntry fails, exit is cleared so the destructor does not call ModuleExit for an
    // entry that never succeeded. A missing factory leaves exit set, because the entry did
    // succeed.
    if (!entry(handle_)) {
        if (error) *error = "ModuleEntry failed";
        exit = nullptr;
        return false;
    }
    factory_ = get();
    if (!factory_) {
        if (error) *error = "GetPluginFactory gave no factory";
        return false;
    }
    return true;
}

Module::~Module() {
    // Teardown runs in reverse of start: the factory reference is dropped while the code is still
    // loaded, then ModuleExit runs, then the object is unloaded.
    if (factory_) factory_->release();
    if (exit) exit();
    if (handle_) dlclose(handle_);
}

std::string Module::classId(int32 index) const {
    Steinberg::PClassInfo info;
    // Either way the string is 16 bytes long, so callers can pass data() where a TUID is expected.
    if (!factory_ || factory_->getClassInfo(index, &info) != kResultOk) return std::string(16, 0);
    return std::string(info.cid, 16);
}

// ---- Handler --------------------------------------------------------------------------

int32 Handler::restartFlags() const {
    int32 f = 0;
    // Restart calls keep their flags as a double in value. OR-ing them back gives every flag asked
    // for over all recorded calls, e.g. restartComponent(1) then restartComponent(4) gives 5.
    for (const Call& c : calls)
        if (c.op == 'r') f |= int32(c.value);
    return f;
}
tresult Handler::beginEdit(Vst::ParamID id) {
    // Every handler method answers kResultOk, so the plugin never sees an edit refused.
    calls.push_back({'b', id, 0});
    if (onCall) onCall(Call(calls.back())); // a copy: the call may record more
    return kResultOk;
}
tresult Handler::performEdit(Vst::ParamID id, Vst::ParamValue v) {
    calls.push_back({'p', id, v});
    if (onCall) onCall(Call(calls.back())); // a copy: the call may record more
    return kResultOk;
}
tresult Handler::endEdit(Vst::ParamID id) {
    calls.push_back({'e', id, 0});
    if (onCall) onCall(Call(calls.back())); // a copy: the call may record more
    return kResultOk;
}
tresult Handler::restartComponent(int32 flags) {
    // Plugin::loadState keeps loading set across both state calls. A restart requested during
    // either is reported, yet still recorded as a call below.
    if (loading) {
        violations.push_back("restartComponent from inside a state load");
        if (onViolation) onViolation(violations.back());
    }
    calls.push_back({'r', 0, double(flags)});
    if (onCall) onCall(Call(calls.back())); // a copy: the call may record more
    return kResultOk;
}
tresult Handler::queryInterface(const TUID iid, void** obj) {
    return answer<Vst::IComponentHandler>(this, iid, obj);
}

// ---- Frame ----------------------------------------------------------------------------

namespace {
// Removes the entry of `handler` from a registration list and lets go of it.
template <class Entry, class H> tresult dropHandler(std::vector<Entry>& list, H* handler) {
    // Only the first entry for the handler is removed, so a handler registered twice needs two
    // unregister calls. The reference released is the one taken at registration.
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const Entry& e) { return e.handler == handler; });
    if (it == list.end()) return kResultFalse;
    it->handler->release();
    list.erase(it);
    return kResultOk;
}
} // namespace

Frame::~Frame() {
    // Drops the references still held for handlers the plugin never unregistered.
    for (Timer& t : timers) t.handler->release();
    for (FdHandler& h : fdHandlers) h.handler->release();
}

// Fires each registered timer once per call whatever its interval; the interval is stored but the
// caller's call rate sets the timing. Answers how many handlers were called.
int Frame::tick() {
    // A handler may unregister itself or others while called: each is looked up again.
    const std::vector<Timer> now = timers;
    int n = 0;
    for (const Timer& t : now) {
        auto still = std::find_if(timers.begin(), timers.end(),
                                  [&](const Timer& x) { return x.handler == t.handler; });
        if (still == timers.end()) continue;
        // The extra reference keeps the handler alive through onTimer even if it unregisters
        // itself there, which releases the registry's reference.
        t.handler->addRef();
        t.handler->onTimer();
        t.handler->release();
        ++n;
    }
    return n;
}

int Frame::poll() {
    // Iterates a copy, so handlers that register or unregister during onFDIsSet do not disturb the
    // loop.
    const std::vector<FdHandler> now = fdHandlers;
    int n = 0;
    for (const FdHandler& h : now) {
        // A zero timeout makes poll return at once, so only descriptors already readable get
        // onFDIsSet. An error or hangup without POLLIN is skipped.
        pollfd p{h.fd, POLLIN, 0};
        if (::poll(&p, 1, 0) != 1 || !(p.revents & POLLIN)) continue;
        h.handler->addRef();
        h.handler->onFDIsSet(h.fd);
        h.handler->release();
        ++n;
    }
    return n;
}

tresult Frame::resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* r) {
    if (!view || !r) return kInvalidArgument;
    // Every request is recorded before the view is told, even when onSize then refuses it.
    resizes.push_back(*r);
    // A host resizes its window to the request and then tells the view.
    Steinberg::ViewRect given = *r;
    // onSize gets a copy, so the recorded entry and *r keep the size the plugin asked for. The
    // answer is kResultTrue only when the view accepts.
    return view->onSize(&given) == kResultOk ? Steinberg::kResultTrue : kResultFalse;
}

tresult Frame::registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                    Steinberg::Linux::FileDescriptor fd) {
    // Descriptor 0 is accepted; only negative ones are refused. The reference taken here is held
    // until unregisterEventHandler or the Frame's destruction.
    if (!handler || fd < 0) return kInvalidArgument;
    handler->addRef();
    fdHandlers.push_back({handler, fd});
    return kResultOk;
}

tresult Frame::unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) {
    return dropHandler(fdHandlers, handler);
}

tresult Frame::registerTimer(Steinberg::Linux::ITimerHandler* handler,
                             Steinberg::Linux::TimerInterval ms) {
    // A zero interval is refused like a null handler.
    if (!handler || ms == 0) return kInvalidArgument;
    handler->addRef();
    timers.push_back({handler, ms});
    return kResultOk;
}

tresult Frame::unregisterTimer(Steinberg::Linux::ITimerHandler* handler) {
    return dropHandler(timers, handler);
}

tresult Frame::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    // FUnknown is answered with the IPlugFrame pointer. Each face gets its own static_cast because
    // the two base pointers may differ, and one reference is added for whichever face is handed
    // out.
    if (iidEqual(iid, FUnknown::iid) || iidEqual(iid, Steinberg::IPlugFrame::iid)) {
        *obj = static_cast<Steinberg::IPlugFrame*>(this);
    } else if (iidEqual(iid, Steinberg::Linux::IRunLoop::iid)) {
        *obj = static_cast<Steinberg::Linux::IRunLoop*>(this);
    } else {
        *obj = nullptr;
        return kNoInterface;
    }
    addRef();
    return kResultOk;
}

// ---- parameter changes ------------------------------------------------------------------

tresult ParamQueue::getPoint(int32 index, int32& offset, Vst::ParamValue& value) {
    // Out-of-range indices, negative ones included, answer kResultFalse and leave offset and value
    // untouched.
    if (index < 0 || index >= int32(points_.size())) return kResultFalse;
    offset = points_[size_t(index)].first;
    value = points_[size_t(index)].second;
    return kResultOk;
}
tresult ParamQueue::addPoint(int32 offset, Vst::ParamValue value, int32& index) {
    // Points are appended in call order, neither sorted by offset nor merged, so the plugin reads
    // them back in the order they were added.
    points_.emplace_back(offset, value);
    index = int32(points_.size() - 1);
    return kResultOk;
}
tresult ParamQueue::queryInterface(const TUID iid, void** obj) {
    return answer<Vst::IParamValueQueue>(this, iid, obj);
}

// Finds or creates the queue for id and appends one point, e.g. add(5, 0, 0.2) then add(5, 64,
// 0.7) gives one queue for 5 holding two points.
void ParamChanges::add(Vst::ParamID id, int32 offset, double normalized) {
    int32 index = 0;
    addParameterData(id, index)->addPoint(offset, normalized, index);
}
Vst::IParamValueQueue* ParamChanges::getParameterData(int32 index) {
    return index >= 0 && index < int32(queues_.size()) ? queues_[size_t(index)].get() : nullptr;
}
Vst::IParamValueQueue* ParamChanges::addParameterData(const Vst::ParamID& id, int32& index) {
    // A linear search keeps one queue per parameter id. A new id gets a queue at the end, and
    // index is its position.
    for (size_t i = 0; i < queues_.size(); ++i) {
        if (queues_[i]->getParameterId() == id) {
            index = int32(i);
            return queues_[i].get();
        }
    }
    queues_.emplace_back(new ParamQueue(id));
    index = int32(queues_.size() - 1);
    return queues_.back().get();
}
tresult ParamChanges::queryInterface(const TUID iid, void** obj) {
    return answer<Vst::IParameterChanges>(this, iid, obj);
}

// ---- Stream -----------------------------------------------------------------------------

tresult Stream::read(void* buffer, int32 n, int32* done) {
    if (!buffer || n < 0) return kInvalidArgument;
    // Once pos reaches failAt, every read answers failResult with nothing copied. A read that
    // straddles failAt is cut short there, e.g. with 10 bytes and failAt 4, reading 8 gives 4
    // bytes and the next read fails.
    if (failAt >= 0 && pos >= size_t(failAt)) {
        if (done) *done = 0;
        return failResult;
    }
    // Clamping pos to data.size() makes a read after a seek past the end copy nothing instead of
    // underflowing.
    size_t k = std::min(size_t(n), data.size() - std::min(pos, data.size()));
    if (failAt >= 0) k = std::min(k, size_t(failAt) - pos);
    std::memcpy(buffer, data.data() + pos, k);
    pos += k;
    if (done) *done = int32(k);
    return kResultOk;
}
tresult Stream::write(void* buffer, int32 n, int32* done) {
    if (!buffer || n < 0) return kInvalidArgument;
    // A write overwrites from pos and grows data when it runs past the end. A gap left by a seek
    // beyond the end is zero-filled by resize, e.g. with pos 6 on 4 bytes, writing 2 gives 8 bytes
    // with zeros at 4 and 5.
    if (data.size() < pos + size_t(n)) data.resize(pos + size_t(n));
    std::memcpy(&data[pos], buffer, size_t(n));
    pos += size_t(n);
    if (done) *done = n;
    return kResultOk;
}
tresult Stream::seek(Steinberg::int64 p, int32 mode, Steinberg::int64* result) {
    // Any mode other than current or end counts from the start. Seeking past the end is allowed;
    // only a negative target is refused.
    Steinberg::int64 base = mode == kIBSeekCur   ? Steinberg::int64(pos)
                            : mode == kIBSeekEnd ? Steinberg::int64(data.size())
                                                 : 0;
    if (base + p < 0) return kResultFalse;
    pos = size_t(base + p);
    if (result) *result = Steinberg::int64(pos);
    return kResultOk;
}
tresult Stream::tell(Steinberg::int64* p) {
    if (!p) return kInvalidArgument;
    *p = Steinberg::int64(pos);
    return kResultOk;
}
tresult Stream::queryInterface(const TUID iid, void** obj) {
    return answer<Steinberg::IBStream>(this, iid, obj);
}

// ---- Block ------------------------------------------------------------------------------

Block::Block(int32 inChannels, int32 outChannels, int32 frames, bool f64)
    : f64_(f64), frames_(frames) {
    // Both widths are allocated for every channel whatever f64 says. Only the chosen width is
    // given to the buses below, and the other stays zero.
    for (int32 c = 0; c < inChannels; ++c) {
        in32_.emplace_back(size_t(frames), 0.f);
        in64_.emplace_back(size_t(frames), 0.0);
    }
    for (int32 c = 0; c < outChannels; ++c) {
        out32_.emplace_back(size_t(frames), 0.f);
        out64_.emplace_back(size_t(frames), 0.0);
    }
    for (auto& v : in32_) inPtr32_.push_back(v.data());
    for (auto& v : out32_) outPtr32_.push_back(v.data());
    for (auto& v : in64_) inPtr64_.push_back(v.data());
    for (auto& v : out64_) outPtr64_.push_back(v.data());
    inBus_.numChannels = inChannels;
    outBus_.numChannels = outChannels;
    if (f64) {
        inBus_.channelBuffers64 = inPtr64_.data();
        outBus_.channelBuffers64 = outPtr64_.data();
    } else {
        inBus_.channelBuffers32 = inPtr32_.data();
        outBus_.channelBuffers32 = outPtr32_.data();
    }
}

Vst::ProcessData& Block::data(Vst::IParameterChanges* changes, int32 frames) {
    // The record is rebuilt from scratch on each call, so nothing from an earlier block carries
    // over. The returned reference is to a member and is overwritten by the next call.
    data_ = Vst::ProcessData();
    data_.processMode = Vst::kRealtime;
    data_.symbolicSampleSize = f64_ ? Vst::kSample64 : Vst::kSample32;
    // A negative count asks for the whole block and larger counts are clamped, e.g. with 256
    // frames, -1 or 300 give 256 and 64 gives 64.
    data_.numSamples = frames < 0 ? frames_ : std::min(frames, frames_);
    data_.numInputs = 1;
    data_.numOutputs = 1;
    data_.inputs = &inBus_;
    data_.outputs = &outBus_;
    data_.inputParameterChanges = changes;
    return data_;
}

// ---- Plugin -----------------------------------------------------------------------------

std::unique_ptr<Plugin> Plugin::create(Module& m, std::string* error,
                                       Steinberg::FUnknown* context) {
    std::unique_ptr<Plugin> p(new Plugin);
    // Only the factory's first class is ever created.
    const std::string cid = m.classId(0);
    void* obj = nullptr;
    if (m.factory()->createInstance(cid.data(), Vst::IComponent::iid, &obj) != kResultOk || !obj) {
        if (error) *error = "createInstance failed";
        return nullptr;
    }
    p->component = static_cast<Vst::IComponent*>(obj);
    // On failure the component is released and cleared, so p's destructor, which returns early on
    // a null component, does not terminate it.
    if (p->component->initialize(context) != kResultOk) {
        if (error) *error = "initialize failed";
        p->component->release();
        p->component = nullptr;
        return nullptr;
    }
    if (p->component->queryInterface(Vst::IAudioProcessor::iid, &obj) == kResultOk)
        p->processor = static_cast<Vst::IAudioProcessor*>(obj);
    if (p->component->queryInterface(Vst::IEditController::iid, &obj) == kResultOk)
        p->controller = static_cast<Vst::IEditController*>(obj);
    // Both faces must come from the same object. When one is missing, returning destroys p, whose
    // destructor releases whatever was obtained and terminates the component.
    if (!p->processor || !p->controller) {
        if (error) *error = "a face of the single component is missing";
        return nullptr;
    }
    // The handler is a member of this Plugin, and the destructor clears it from the controller
    // before the Plugin goes away.
    p->controller->setComponentHandler(&p->handler);
    return p;
}

Plugin::~Plugin() {
    if (!component) return;
    // The component is stopped before anything is released, so it is never torn down while active.
    // terminate comes before the last release.
    stop();
    if (controller) {
        controller->setComponentHandler(nullptr);
        controller->release();
    }
    if (processor) processor->release();
    component->terminate();
    component->release();
}

bool Plugin::start(double rate, int32 maxFrames, bool f64) {
    Vst::ProcessSetup s{Vst::kRealtime, f64 ? Vst::kSample64 : Vst::kSample32, maxFrames, rate};
    if (processor->setupProcessing(s) != kResultOk) return false;
    // active_ is set as soon as setActive succeeds, even if setProcessing then fails, so stop()
    // still deactivates. A failed setupProcessing leaves nothing to undo.
    if (component->setActive(true) != kResultOk) return false;
    active_ = true;
    return processor->setProcessing(true) == kResultOk;
}

void Plugin::stop() {
    if (!active_) return;
    // Runs in the reverse order of start: processing off, then deactivation. Both results are
    // ignored.
    processor->setProcessing(false);
    component->setActive(false);
    active_ = false;
}

std::string Plugin::saveState() {
    Stream s;
    // An empty string stands for a failed getState.
    return component->getState(&s) == kResultOk ? s.data : std::string();
}

bool Plugin::loadState(const std::string& text) {
    Stream s(text);
    // loading stays set across both state calls, so the handler flags a restartComponent from
    // either.
    handler.loading = true;
    bool ok = component->setState(&s) == kResultOk;
    // setState has consumed the stream, so it is rewound to give the controller the same bytes
    // from the start. A failed setState skips the controller entirely.
    s.pos = 0;
    ok = ok && controller->setComponentState(&s) == kResultOk;
    handler.loading = false;
    return ok;
}

} // namespace oeqvsthost
