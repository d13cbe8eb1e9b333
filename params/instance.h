// The record of one plugin instance, shared by the shell (lifecycle, process loop,
// ports) and the parameter code (host traffic, state, editor hooks) below it.
#pragma once

#include <clap/ext/params.h>
#include <clap/plugin.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "clapx/spscqueue.h"
#include "dsp/channel.h"
#include "dsp/channelmode.h"
#include "dsp/controls.h"
#include "dsp/tapring.h"
#include "params/eventqueue.h"
#include "params/ptable.h"

struct _XDisplay; // the editor's X display connection (Xlib's Display)
namespace oeqgui {
struct Gui; // the editor object
}

// One plugin instance. Members are grouped by the thread that owns them.
struct Plugin {
    // One edit or gesture made in the editor, waiting to reach the host.
    struct GuiEv {
        enum class Kind : int32_t { Value, Begin, End }; // a value change, a gesture's ends
        int32_t id;                                      // parameter id 0..15
        double value; // the new plain value of a Value record; 0.0 for gesture records
        Kind kind;
    };
    // Records the editor's ring holds: far more than a drag makes between two blocks.
    static constexpr uint32_t GUI_RING = 1024;
    // Frames the work buffers hold. A longer block is processed in slices of this size,
    // so memory does not follow the block size a host announces and no block allocates.
    static constexpr uint32_t WORK_FRAMES = 1024;

    // Port configuration, set by the host on the main thread (1 or 2 channels).
    std::atomic<uint32_t> inChannels{2};
    std::atomic<uint32_t> outChannels{2};

    // Handed to the host; plugin_data points back at this record. Never changes.
    clap_plugin clapPlugin{};
    const clap_host* host = nullptr; // get_extension and request_callback

    // Written at activation (main thread, host not processing), read by the audio thread.
    double sampleRate = 48000; // Hz
    oeq::Channel ch[2];        // left (or mono) and right

    // Shared between threads: every store sequentially consistent.
    std::atomic<double> param[NUM_PARAMS]; // plain values; [any thread], see the hooks
    std::atomic<bool> dirty{true};         // rebuild `setting` before the next block
    std::atomic<bool> resetPending{true};  // reset the channels before the next block
    // The activation hand-off: pl_activate prepares sampleRate and ch on the main
    // thread while the host is not processing, then raises resetPending and, last,
    // active. Its sequentially consistent store publishes everything
    // written before it to the audio thread, whose process call loads active first;
    // deactivation only lowers it and frees nothing.
    std::atomic<bool> active{false};
    std::atomic<double> cpuLoad{0}; // smoothed fraction of real time spent filtering
    std::atomic<bool> idle{false};  // filtering suspended on silent input (the editor shows it)
    // The rescan flags (clap_param_rescan_flags) the host is still to hear of: a change
    // of the range position in a block or flush, a state load. Told from the main
    // thread, in pl_main; while any wait, one callback request is outstanding.
    std::atomic<uint32_t> rescanPending{0};

    // Audio thread only. The work buffers hold one slice of a block.
    std::array<float, WORK_FRAMES> bufL{}, bufR{};
    double outTarget = 1.0;    // linear gain of the output level
    double outGain = -1.0;     // smoothed output gain; negative: start at the target
    int64_t silentSamples = 0; // host-rate samples of consecutive silent blocks
    oeq::Setting setting;      // the control setting the channels follow
    oeq::ChannelRouter router; // the part of a stereo signal ch works on (prepared at activation)

    // Editor members (main thread, under guiMtx); empty until the editor exists.
    oeqgui::Gui* gui = nullptr;
    _XDisplay* dpy = nullptr; // the process's shared connection while gui exists
    // The editor object whose tick is running, and one the host closed during it.
    oeqgui::Gui* guiPumped = nullptr;
    oeqgui::Gui* guiRetired = nullptr;
    clap_id timerId = CLAP_INVALID_ID;

    // The traffic from the editor to the host. The editor (main thread) is the one
    // producer of guiEvents, the thread that drains it (process, or a flush) its one
    // consumer: neither end locks or waits. When the ring is full (a host that neither
    // processes nor flushes), later records wait in guiBacklog, in order behind the
    // ring's, and `backlogged` tells the drain so; it only tries evMtx to take them and
    // leaves them for its next call when the editor holds the lock. evMtx guards
    // guiBacklog and gestureId; the editor takes it for every record it queues.
    std::mutex evMtx;
    std::recursive_mutex guiMtx;          // serialises the editor entry points
    SpscQueue<GuiEv> guiEvents{GUI_RING}; // first in, first out
    EventQueue<GuiEv> guiBacklog{16};     // first in, first out, behind guiEvents
    std::atomic<bool> backlogged{false};  // guiBacklog may hold records
    int32_t gestureId = -1;               // parameter of the open editor gesture, -1 when none

    // Editor geometry and status line (main thread).
    double guiW = 1400; // px
    double guiH = 0;    // px
    // guiW was chosen (by a loaded state or the host's set_size), not the default: the
    // next opening keeps it as far as the screen allows.
    bool guiWidthChosen = false;
    double guiScale = 0; // the host's set_scale, 0 when it gave none
    std::string statusKey;
    std::string statusLine;
    int32_t statusTicks = 0;

    // The spectrum analyser's tap (shell/analyser_tap.h). tapRing is made on the main
    // thread when an editor first shows the analyser and lives as long as the instance;
    // tapLive hands it to the audio thread while an editor shows the analyser, and is
    // null otherwise, when the audio thread copies nothing.
    std::unique_ptr<oeq::TapRing> tapRing;
    std::atomic<oeq::TapRing*> tapLive{nullptr};

    Plugin();

    // The current values turned into the control setting the audio follows
    // (controlSetting, with the host's bypass taking the equaliser out).
    // [audio-thread] in process, [main-thread] for the editor's curves
    oeq::Setting target() const;
};

// [any thread] The host's "clap.params", looked up at each call (the host may answer differently
// over time); null when the host does not offer it.
const clap_host_params* hostParams(const Plugin* pl);

inline Plugin* fromClap(const clap_plugin* p) {
    return static_cast<Plugin*>(p->plugin_data);
}
