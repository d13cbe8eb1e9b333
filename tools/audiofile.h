// Reading and writing audio files (WAV, FLAC, AIFF) with libsndfile, in blocks, as
// interleaved 32-bit float frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

typedef struct sf_private_tag SNDFILE;

namespace oeqtool {

// Sample format of a written file.
enum class SampleFormat { Float32, Pcm16, Pcm24 };

// "float" / "32", "16", "24" -> format; false for anything else.
bool parseSampleFormat(const std::string& text, SampleFormat& out);
const char* sampleFormatName(SampleFormat f);

// The libsndfile container (SF_FORMAT_WAV, SF_FORMAT_FLAC, SF_FORMAT_AIFF) named by
// a file name's extension, or 0 when the extension is none of these.
int containerOf(const std::string& path);
const char* containerName(int container);

class AudioReader {
public:
    AudioReader() = default;
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    // Opens a mono or stereo WAV, FLAC or AIFF file; false with a message otherwise.
    bool open(const std::string& path, std::string& err);
    int channels() const { return channels_; }
    double rate() const { return rate_; }
    int64_t frames() const { return frames_; }
    int container() const { return container_; }
    // Reads up to n frames into out (n x channels floats); answers the frames read,
    // 0 at the end of the file.
    size_t read(float* out, size_t n);

private:
    SNDFILE* file_ = nullptr;
    int channels_ = 0;
    double rate_ = 0;
    int64_t frames_ = 0;
    int container_ = 0;
};

class AudioWriter {
public:
    AudioWriter() = default;
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // Creates path in the given container. A container that cannot hold float samples
    // (FLAC) is written as 24-bit PCM instead, with a note in note. PCM samples beyond
    // full scale are clipped, not wrapped.
    bool open(const std::string& path, int container, SampleFormat format, int channels,
              double rate, std::string& err, std::string* note = nullptr);
    SampleFormat format() const { return format_; }
    // Writes n interleaved frames; false on a write error.
    bool write(const float* frames, size_t n);
    // Flushes and closes; false when the file could not be finished.
    bool close();

private:
    SNDFILE* file_ = nullptr;
    int channels_ = 0;
    SampleFormat format_ = SampleFormat::Float32;
};

} // namespace oeqtool
