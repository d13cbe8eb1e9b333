#include "params/rescan.h"

#include "params/instance.h"
#include "params/ptable.h"

void rescanParams(Plugin* pl, clap_param_rescan_flags flags) {
    const clap_host_params* hp = hostParams(pl);
    if (flags && hp && hp->rescan) hp->rescan(pl->host, flags);
}

void deferRescan(Plugin* pl, clap_param_rescan_flags flags) {
    if (!flags) return;
    // The first flags since the last callback ask for one; later ones join them.
    // request_callback may be called from any thread; the host then calls
    // on_main_thread (pl_main) soon.
    if (pl->rescanPending.fetch_or(flags) != 0) return;
    if (pl->host && pl->host->request_callback) pl->host->request_callback(pl->host);
}

void noteRangeChange(Plugin* pl) {
    deferRescan(pl, RANGE_RESCAN);
}

void runPendingRescan(Plugin* pl) {
    if (pl->rescanPending.load() == 0) return;
    rescanParams(pl, clap_param_rescan_flags(pl->rescanPending.exchange(0)));
}

void rescanAfterLoad(Plugin* pl, bool valuesChanged, int rangeBefore) {
    clap_param_rescan_flags flags = 0;
    if (valuesChanged) flags |= CLAP_PARAM_RESCAN_VALUES;
    if (rangePosition(pl->param[pid::Range].load()) != rangeBefore) flags |= RANGE_RESCAN;
    deferRescan(pl, flags);
}
