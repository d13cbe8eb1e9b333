// CLAP streams over the host's VST3 streams, so the plugin's state goes to and comes
// from the host's IBStream directly.
#pragma once

#include <clap/stream.h>

#include "vst3/sdk.h"

namespace oeqvst {

class OStreamToHost {
public:
    explicit OStreamToHost(Steinberg::IBStream* s);
    const clap_ostream* stream() const { return &stream_; }

private:
    static int64_t write(const clap_ostream* s, const void* buffer, uint64_t size);
    Steinberg::IBStream* host_;
    clap_ostream stream_;
};

class IStreamFromHost {
public:
    explicit IStreamFromHost(Steinberg::IBStream* s);
    const clap_istream* stream() const { return &stream_; }

private:
    static int64_t read(const clap_istream* s, void* buffer, uint64_t size);
    Steinberg::IBStream* host_;
    clap_istream stream_;
};

} // namespace oeqvst
