/*
 * Wraps libsndfile to read and write interleaved float frames, with helpers that map file
 * extensions and sample formats to libsndfile format codes and readable names. The reader rejects
 * at open anything but WAV, extensible WAV, RF64, FLAC or AIFF with one or two channels at 1 kHz
 * to 2 MHz. The writer falls back from float to 24-bit PCM when the container refuses float, and
 * it turns on clipping for PCM output. Each class owns its handle and closes it in its destructor.
 */
#include "tools/audiofile.h"

#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace oeqtool {
namespace {

// Only a dot after the last slash counts, so "dir.v2/file" has no extension and "Song.WAV" gives
// "wav"; only ASCII capitals are lowered.
std::string lowerExt(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string e = path.substr(dot + 1);
    for (char& c : e)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return e;
}

int subtypeOf(SampleFormat f) {
    switch (f) {
    case SampleFormat::Pcm16:
        return SF_FORMAT_PCM_16;
    case SampleFormat::Pcm24:
        return SF_FORMAT_PCM_24;
    // Float32, and any value not listed, maps to 32-bit float samples.
    default:
        return SF_FORMAT_FLOAT;
    }
}

} // namespace

bool parseSampleFormat(const std::string& text, SampleFormat& out) {
    // Each match assigns out and then answers true through the comma operator; on false, out is
    // left untouched.
    if (text == "float" || text == "32" || text == "f32") return out = SampleFormat::Float32, true;
    if (text == "16") return out = SampleFormat::Pcm16, true;
    if (text == "24") return out = SampleFormat::Pcm24, true;
    return false;
}

const char* sampleFormatName(SampleFormat f) {
    switch (f) {
    case SampleFormat::Pcm16:
        return "16-bit PCM";
    case SampleFormat::Pcm24:
        return "24-bit PCM";
    default:
        return "32-bit float";
    }
}

int containerOf(const std::string& path) {
    std::string e = lowerExt(path);
    if (e == "wav" || e == "wave") return SF_FORMAT_WAV;
    if (e == "flac") return SF_FORMAT_FLAC;
    if (e == "aif" || e == "aiff" || e == "aifc") return SF_FORMAT_AIFF;
    return 0;
}

const char* containerName(int container) {
    switch (container) {
    case SF_FORMAT_WAV:
        return "WAV";
    // Extensible WAV is named plain WAV, matching how open records it in container_.
    case SF_FORMAT_WAVEX:
        return "WAV";
    case SF_FORMAT_RF64:
        return "RF64 WAV";
    case SF_FORMAT_FLAC:
        return "FLAC";
    case SF_FORMAT_AIFF:
        return "AIFF";
    default:
        return "unknown";
    }
}

AudioReader::~AudioReader() {
    if (file_) sf_close(file_);
}

bool AudioReader::open(const std::string& path, std::string& err) {
    SF_INFO info;
    // For reading, libsndfile expects a zeroed SF_INFO and fills in format, channels, rate and
    // frame count itself.
    std::memset(&info, 0, sizeof info);
    file_ = sf_open(path.c_str(), SFM_READ, &info);
    if (!file_) {
        // libsndfile says "System error" for a missing file and names the format problem
        // otherwise; lead with what a person needs to know.
        FILE* probe = std::fopen(path.c_str(), "rb");
        if (!probe) {
            err = "cannot open '" + path + "': " + std::strerror(errno);
        } else {
            std::fclose(probe);
            err = "cannot read '" + path +
                  "': not a WAV, FLAC or AIFF file that libsndfile "
                  "understands (" +
                  sf_strerror(nullptr) + ")";
        }
        return false;
    }
    // Only the major type is checked; the subtype (PCM width, float and so on) does not matter
    // because reading converts to float.
    int major = info.format & SF_FORMAT_TYPEMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_RF64 &&
        major != SF_FORMAT_FLAC && major != SF_FORMAT_AIFF) {
        err = "cannot read '" + path +
              "': unsupported file format (WAV, FLAC and AIFF are "
              "supported)";
        return false;
    }
    if (info.channels < 1 || info.channels > 2) {
        err = "cannot read '" + path + "': it has " + std::to_string(info.channels) +
              " channels; only mono and stereo files are supported";
        return false;
    }
    if (info.samplerate < 1000 || info.samplerate > 2000000) { // the plugin's rates
        err = "cannot read '" + path + "': unsupported sample rate " +
              std::to_string(info.samplerate) + " Hz (1 kHz to 2 MHz are supported)";
        return false;
    }
    // These fields are set only after every check has passed.
    channels_ = info.channels;
    rate_ = info.samplerate;
    frames_ = info.frames;
    // WAVEX is stored as WAV so container() gives the same code containerOf returns for ".wav".
    container_ = major == SF_FORMAT_WAVEX ? SF_FORMAT_WAV : major;
    // Integer samples are read as floats scaled to +/-1.0 (libsndfile's default).
    return true;
}

size_t AudioReader::read(float* out, size_t n) {
    // An unopened reader or n of 0 reads nothing; a negative libsndfile count is reported as 0,
    // the same as end of file.
    if (!file_ || n == 0) return 0;
    sf_count_t got = sf_readf_float(file_, out, sf_count_t(n));
    return got > 0 ? size_t(got) : 0;
}

AudioWriter::~AudioWriter() {
    // Closes an unclosed file here too, but close()'s result is lost at this point.
    close();
}

bool AudioWriter::open(const std::string& path, int container, SampleFormat format, int channels,
                       double rate, std::string& err, std::string* note) {
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.channels = channels;
    // The rate is truncated to an integer: 44100.7 becomes 44100.
    info.samplerate = int(rate);
    info.format = container | subtypeOf(format);
    // Only Float32 falls back. For FLAC with Float32 the format becomes Pcm24 and the note is set
    // when one was asked for. A rejected 16- or 24-bit request, or a bad rate or channel count,
    // goes on to the error below.
    if (!sf_format_check(&info) && format == SampleFormat::Float32) {
        format = SampleFormat::Pcm24;
        info.format = container | subtypeOf(format);
        if (note)
            *note = std::string(containerName(container)) +
                    " cannot hold float samples; writing 24-bit PCM";
    }
    if (!sf_format_check(&info)) {
        err = "cannot write '" + path + "': " + containerName(container) + " cannot hold " +
              sampleFormatName(format) + " at " + std::to_string(info.samplerate) + " Hz";
        return false;
    }
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file_) {
        err = "cannot write '" + path + "': " + sf_strerror(nullptr);
        return false;
    }
    // Clipping makes float samples beyond ±1.0 saturate when they are converted to integer PCM.
    if (format != SampleFormat::Float32) sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    channels_ = channels;
    format_ = format;
    return true;
}

bool AudioWriter::write(const float* frames, size_t n) {
    if (!file_) return false;
    // A short write counts as a failure.
    return sf_writef_float(file_, frames, sf_count_t(n)) == sf_count_t(n);
}

bool AudioWriter::close() {
    // Calling close without an open file, or a second time, does nothing and answers true.
    if (!file_) return true;
    sf_write_sync(file_);
    bool ok = sf_close(file_) == 0;
    file_ = nullptr;
    return ok;
}

} // namespace oeqtool
