/*
 * Streams float samples to disk as 16-bit little-endian PCM behind a 44-byte header. Open writes
 * that header with a data size of zero, Write converts and appends, and Close seeks back to the
 * start to write it again with the size worked out from _frames. The first write failure stays in
 * _error: later Writes return it without touching the file, Close leaves the header as it was, and
 * the next Open clears it.
 */
#include "engine/audio/wav_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace wyrm {

namespace {
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xffff);
  Put16(p + 2, v >> 16);
}

// Byte rate and block size follow from two bytes per sample: 48000 Hz stereo gives 192000 bytes
// per second and 4 bytes per frame.
std::array<uint8_t, 44> Header(int rate, int channels, uint32_t dataBytes) {
  std::array<uint8_t, 44> h{};
  std::memcpy(h.data(), "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36 plus the samples.
  Put32(h.data() + 4, 36 + dataBytes);
  std::memcpy(h.data() + 8, "WAVEfmt ", 8);
  Put32(h.data() + 16, 16);
  Put16(h.data() + 20, 1);  // PCM
  Put16(h.data() + 22, static_cast<uint32_t>(channels));
  Put32(h.data() + 24, static_cast<uint32_t>(rate));
  Put32(h.data() + 28, static_cast<uint32_t>(rate * channels * 2));
  Put16(h.data() + 32, static_cast<uint32_t>(channels * 2));
  Put16(h.data() + 34, 16);
  std::memcpy(h.data() + 36, "data", 4);
  Put32(h.data() + 40, dataBytes);
  return h;
}
}  // namespace

WavWriter::~WavWriter() {
  // A destructor has no way to return the Status, so callers who need to know about a failure call
  // Close themselves.
  if (_file) (void)Close();
}

Status WavWriter::Open(const std::string& path, int sampleRate, int channels) {
  if (_file) (void)Close();
  _path = path;
  _error.clear();
  _frames = 0;
  _peak = 0;
  _clipped = 0;
  _channels = std::clamp(channels, 1, 8);
  _file = std::fopen(path.c_str(), "wb");
  if (!_file) return MakeError(fmt::format("cannot write the audio file '{}': {}", path, std::strerror(errno)));
  // A placeholder header: the sizes are known only at the end.
  auto h = Header(sampleRate, _channels, 0);
  if (std::fwrite(h.data(), 1, h.size(), _file) != h.size())
    _error = fmt::format("writing the audio file '{}' failed: {}", path, std::strerror(errno));
  _rate = sampleRate;
  return _error.empty() ? Status{} : Status(MakeError(_error));
}

Status WavWriter::Write(const float* samples, int frames) {
  if (!_file) return MakeError("the audio file is not open");
  if (frames <= 0) return {};
  if (!_error.empty()) return MakeError(_error);
  // Converted in small blocks on the stack: a long capture allocates nothing.
  std::array<uint8_t, 4096> block;
  const size_t total = static_cast<size_t>(frames) * static_cast<size_t>(_channels);
  size_t used = 0;
  for (size_t i = 0; i < total; ++i) {
    float x = samples[i];
    // Comes before the peak and clip counts, so a NaN or infinity is written as silence and shows
    // in neither.
    if (!std::isfinite(x)) x = 0;
    float m = std::abs(x);
    _peak = std::max(_peak, m);
    if (m > 1.f) ++_clipped, x = std::clamp(x, -1.f, 1.f);
    // Full scale is symmetric: 1 becomes 32767 and -1 becomes -32767.
    auto v = static_cast<int16_t>(std::lround(x * 32767.f));
    block[used++] = static_cast<uint8_t>(v & 0xff);
    block[used++] = static_cast<uint8_t>((v >> 8) & 0xff);
    // The block size is even, so a sample never straddles two blocks; the second test flushes the
    // partly filled last one.
    if (used == block.size() || i + 1 == total) {
      if (std::fwrite(block.data(), 1, used, _file) != used) {
        _error = fmt::format("writing the audio file '{}' failed: {}", _path, std::strerror(errno));
        return MakeError(_error);
      }
      used = 0;
    }
  }
  _frames += frames;
  return {};
}

Status WavWriter::Close() {
  if (!_file) return _error.empty() ? Status{} : Status(MakeError(_error));
  const uint64_t bytes = static_cast<uint64_t>(_frames) * static_cast<uint64_t>(_channels) * 2;
  // The header adds 36 to this size in 32 bits, so the limit is lowered by as much to keep the sum
  // from wrapping.
  if (_error.empty() && bytes > 0xffffffffull - 36)
    _error = fmt::format("the audio file '{}' grew past the 4 GB a WAV can hold", _path);
  if (_error.empty()) {
    auto h = Header(_rate, _channels, static_cast<uint32_t>(bytes));
    if (std::fseek(_file, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), _file) != h.size())
      _error = fmt::format("finishing the audio file '{}' failed: {}", _path, std::strerror(errno));
  }
  // fclose flushes buffered samples, so it can fail after every fwrite succeeded; an earlier error
  // is kept as the cause.
  if (std::fclose(_file) != 0 && _error.empty())
    _error = fmt::format("closing the audio file '{}' failed: {}", _path, std::strerror(errno));
  _file = nullptr;
  return _error.empty() ? Status{} : Status(MakeError(_error));
}

}  // namespace wyrm
