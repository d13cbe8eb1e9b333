#include "params/rescan.h"

#include "params/instance.h"
#include "params/ptable.h"

void rescanParams(Plugin* pl, clap_param_rescan_flags flags) {
    const clap_host_params* hp = hostParams(pl);
    if (flags && hp && hp->rescan) hp->rescan(pl->host, flags);
}

void noteRangeChange(Plugin* pl) {
    pl->textRescanPending.store(true);
    // request_callback may be called from any thread; the host then calls
    // on_main_thread (pl_main) soon.
    if (pl->host && pl->host->request_callback) pl->host->request_callback(pl->host);
}

void runPendingRescan(Plugin* pl) {
    if (pl->textRescanPending.load() && pl->textRescanPending.exchange(false))
        rescanParams(pl, RANGE_RESCAN);
}

void rescanAfterLoad(Plugin* pl, bool valuesChanged, int rangeBefore) {
    const bool fresh = pl->fresh.exchange(false);
    if (fresh) return;
    clap_param_rescan_flags flags = 0;
    if (valuesChanged) flags |= CLAP_PARAM_RESCAN_VALUES;
    if (rangePosition(pl->param[pid::Range].load()) != rangeBefore) flags |= RANGE_RESCAN;
    rescanParams(pl, flags);
}
