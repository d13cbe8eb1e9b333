#include "vst3/streams.h"

#include <algorithm>

namespace oeqvst {

// One call moves at most this many bytes: IBStream counts in 32-bit integers.
static constexpr uint64_t MOST = 1u << 30;

OStreamToHost::OStreamToHost(Steinberg::IBStream* s) : host_(s) {
    stream_.ctx = this;
    stream_.write = write;
}

int64_t OStreamToHost::write(const clap_ostream* s, const void* buffer, uint64_t size) {
    auto* self = static_cast<OStreamToHost*>(s->ctx);
    if (!self->host_ || !buffer) return -1;
    Steinberg::int32 done = 0;
    const auto n = Steinberg::int32(std::min(size, MOST));
    if (self->host_->write(const_cast<void*>(buffer), n, &done) != kResultOk) return -1;
    return done;
}

IStreamFromHost::IStreamFromHost(Steinberg::IBStream* s) : host_(s) {
    stream_.ctx = this;
    stream_.read = read;
}

int64_t IStreamFromHost::read(const clap_istream* s, void* buffer, uint64_t size) {
    auto* self = static_cast<IStreamFromHost*>(s->ctx);
    if (!self->host_ || !buffer) return -1;
    Steinberg::int32 done = 0;
    const auto n = Steinberg::int32(std::min(size, MOST));
    const Steinberg::tresult r = self->host_->read(buffer, n, &done);
    // A count outside what was asked for is no read at all.
    if (done < 0 || done > n) return -1;
    // Some streams answer kResultFalse at the end: that is the end, not an error. Any
    // other failure (kInternalError, kInvalidArgument, ...) is a read error, which the
    // plugin answers by refusing the whole state.
    if (r == kResultFalse) return done;
    if (r != kResultOk) return -1;
    return done;
}

} // namespace oeqvst
