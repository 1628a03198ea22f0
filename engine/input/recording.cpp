/*
 * Writes input recordings as text and reads them back. The text is sparse: a frame gets a line
 * only if it has events or a new time step, and the closing line gives the total, so the parser
 * can rebuild the quiet frames in between. FormatRecording and ParseRecording must stay in step,
 * since each token AppendEvent writes has to be one the parser knows. LoadRecording and
 * SaveRecording add the file handling around them, and CheckRecordingSeed compares a parsed
 * recording with the seed of the current run.
 */
#include "engine/input/recording.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/core/replace_file.h"

namespace wyrm {

namespace {

// Written as a whole, but ParseRecording compares the two words separately to give a wrong version
// its own message. Change both places together.
constexpr std::string_view kMagic = "wyrm-input 1";

void AppendEvent(std::string& out, const InputEvent& e) {
  switch (e.type) {
    case InputEvent::Type::Press:
      out += fmt::format(" +{}", ControlName(e.control));
      break;
    case InputEvent::Type::Release:
      out += fmt::format(" -{}", ControlName(e.control));
      break;
    // fmt's "{}" prints the shortest text that reads back to the same float.
    case InputEvent::Type::Move:
      out += fmt::format(" m:{},{}", e.pos.x, e.pos.y);
      break;
    case InputEvent::Type::Warp:
      out += fmt::format(" w:{},{}", e.pos.x, e.pos.y);
      break;
    case InputEvent::Type::Screen:
      out += fmt::format(" s:{},{}", e.pos.x, e.pos.y);
      break;
  }
}

// The whole text must be used up, so "1.5x" fails. from_chars also accepts "inf" and "nan", which
// the isfinite test turns away.
bool ParseFloat(std::string_view s, float& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

// Refuses leftovers and values that do not fit T. With an unsigned T a leading minus fails as
// well, so frame numbers, counts and seeds cannot be negative.
template <class T>
bool ParseInt(std::string_view s, T& out, int base = 10) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
  return ec == std::errc() && p == s.data() + s.size();
}

// Splits at the first comma. In "1,2,3" the second half is "2,3", which ParseFloat refuses because
// of the leftover text.
bool ParsePair(std::string_view s, Vec2& out) {
  size_t comma = s.find(',');
  if (comma == std::string_view::npos) return false;
  return ParseFloat(s.substr(0, comma), out.x) && ParseFloat(s.substr(comma + 1), out.y);
}

// The words are views into the line, so the text behind it must outlive them. No word is ever
// empty, which is what lets the parser look at w[0][0] and t[0] without a length check.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> w;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) w.push_back(line.substr(i, j - i));
    i = j;
  }
  return w;
}

}  // namespace

// Three frames without events and with steps 0.5, 0.5 and 0.25 come out as "0 dt=0.5", "2 dt=0.25"
// and "end 3": frame 1 repeats the step of frame 0 and is left out.
std::string FormatRecording(const InputRecording& r) {
  std::string out;
  out += kMagic;
  out += fmt::format("\nseed {}\n", r.seed);
  float lastDt = std::nanf("");
  for (size_t i = 0; i < r.frames.size(); ++i) {
    const RecordedFrame& f = r.frames[i];
    bool dtChanged = !(f.dt == lastDt);  // NaN start: the first frame always says its step
    if (!dtChanged && f.events.empty()) continue;
    out += fmt::format("{}", i);
    if (dtChanged) out += fmt::format(" dt={}", f.dt);
    for (const InputEvent& e : f.events) AppendEvent(out, e);
    out += '\n';
    lastDt = f.dt;
  }
  // The count is what preserves quiet frames at the end, which have no line of their own.
  out += fmt::format("end {}", r.frames.size());
  if (r.finalHash) out += fmt::format(" hash={:016x}", *r.finalHash);
  out += '\n';
  return out;
}

// Reads line by line through the states of Expect. While frames are read, r.frames.size() is the
// index of the next frame to fill, and both the order check and the gap filling depend on that.
Result<InputRecording> ParseRecording(std::string_view text, std::string_view file) {
  InputRecording r;
  r.file = std::string(file);
  auto fail = [&](int line, std::string what) -> Result<InputRecording> {
    return MakeError(fmt::format("replay file '{}' line {}: {}", file, line, what));
  };
  enum class Expect { Magic, Seed, Frames, Nothing } expect = Expect::Magic;
  float dt = 0;
  bool haveDt = false;
  int lineNo = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    ++lineNo;
    // Accepts files saved with CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string_view> w = Words(line);
    // Blank and comment lines are skipped in every state, even before the header and after "end",
    // but they still count in lineNo.
    if (w.empty() || w[0][0] == '#') continue;

    switch (expect) {
      case Expect::Magic:
        if (w.size() != 2 || w[0] != "wyrm-input")
          return fail(lineNo, fmt::format("expected the header '{}', found '{}'", kMagic, line));
        if (w[1] != "1") return fail(lineNo, fmt::format("unsupported recording version '{}' (this build reads 1)", w[1]));
        expect = Expect::Seed;
        continue;
      case Expect::Seed:
        if (w.size() != 2 || w[0] != "seed" || !ParseInt(w[1], r.seed))
          return fail(lineNo, fmt::format("expected 'seed <number>', found '{}'", line));
        r.seedLine = lineNo;
        expect = Expect::Frames;
        continue;
      case Expect::Nothing:
        return fail(lineNo, fmt::format("text after the 'end' line: '{}'", line));
      case Expect::Frames:
        break;
    }

    if (w[0] == "end") {
      size_t count = 0;
      if (w.size() < 2 || w.size() > 3 || !ParseInt(w[1], count))
        return fail(lineNo, fmt::format("expected 'end <frames> [hash=<hex>]', found '{}'", line));
      // The count has to cover the highest listed frame: after a line for frame 20 there are 21
      // frames, so "end 20" is refused and "end 21" passes.
      if (count < r.frames.size())
        return fail(lineNo, fmt::format("'end {}' but frame {} is listed", count, r.frames.size() - 1));
      // "end 0" needs no time step, so a recording without frames is valid.
      if (count > 0 && !haveDt) return fail(lineNo, "frames without a time step (the first frame line needs dt=)");
      // Tested before the resize, so a mistyped count does not ask for a huge allocation.
      if (count > 10'000'000) return fail(lineNo, fmt::format("frame count {} is implausibly large", count));
      r.frames.resize(count, RecordedFrame{dt, {}});
      if (w.size() == 3) {
        uint64_t h = 0;
        // substr(0, 5) gives a shorter view for a short word instead of throwing, and substr(5) is
        // reached only once the prefix has matched.
        if (w[2].substr(0, 5) != "hash=" || !ParseInt(w[2].substr(5), h, 16))
          return fail(lineNo, fmt::format("bad hash '{}' (expected hash=<16 hex digits>)", w[2]));
        r.finalHash = h;
      }
      r.endLine = lineNo;
      expect = Expect::Nothing;
      continue;
    }

    size_t index = 0;
    if (!ParseInt(w[0], index))
      return fail(lineNo, fmt::format("expected a frame number or 'end', found '{}'", w[0]));
    // Indices must strictly increase, so listing a frame twice is an error too.
    if (!r.frames.empty() && index < r.frames.size())
      return fail(lineNo, fmt::format("frame {} is not after frame {}", index, r.frames.size() - 1));
    if (index > 10'000'000) return fail(lineNo, fmt::format("frame number {} is implausibly large", index));
    size_t first = 1;
    // With "5 dt=0.02" as the first frame line, frames 0 to 4 are filled with 0.02. If "9 dt=0.01"
    // comes next, frames 6 to 8 are filled with the old 0.02 before dt changes, and frame 9 is the
    // first to run with 0.01.
    if (w.size() > 1 && w[1].substr(0, 3) == "dt=") {
      float v = 0;
      if (!ParseFloat(w[1].substr(3), v) || v < 0)
        return fail(lineNo, fmt::format("bad time step '{}' (expected dt=<seconds, 0 or more>)", w[1]));
      // Frames before the first line run with its step.
      if (!haveDt) dt = v;
      haveDt = true;
      first = 2;
      // The new step applies from this frame; skipped frames keep the old one.
      if (index > r.frames.size()) r.frames.resize(index, RecordedFrame{dt, {}});
      dt = v;
    }
    // Frames skipped since the last line are quiet and keep the time step.
    if (index > r.frames.size()) {
      if (!haveDt) return fail(lineNo, "frames without a time step (the first frame line needs dt=)");
      r.frames.resize(index, RecordedFrame{dt, {}});
    }
    RecordedFrame frame;
    // Events keep the order they have on the line, so a move written before a press is also
    // applied before it.
    for (size_t i = first; i < w.size(); ++i) {
      std::string_view t = w[i];
      if (t.substr(0, 3) == "dt=") {
        return fail(lineNo, "dt= must come first on a frame line");
      } else if (t[0] == '+' || t[0] == '-') {
        auto c = ParseControl(t.substr(1));
        if (!c) return fail(lineNo, fmt::format("unknown control '{}'", t.substr(1)));
        frame.events.push_back(t[0] == '+' ? InputEvent::Press(*c) : InputEvent::Release(*c));
      } else if (t.size() > 2 && t[1] == ':' && (t[0] == 'm' || t[0] == 'w' || t[0] == 's')) {
        Vec2 p;
        if (!ParsePair(t.substr(2), p)) return fail(lineNo, fmt::format("bad position '{}' (expected {}:x,y)", t, t[0]));
        if (t[0] == 's' && !(p.x > 0 && p.y > 0))
          return fail(lineNo, fmt::format("bad screen size '{}' (both sides must be positive)", t));
        frame.events.push_back(t[0] == 'm' ? InputEvent::Move(p) : t[0] == 'w' ? InputEvent::Warp(p) : InputEvent::Screen(p));
      } else {
        return fail(lineNo, fmt::format("unknown token '{}'", t));
      }
    }
    // Reached without a step only when the first frame line is for frame 0; a higher index has
    // already failed in the gap check above.
    if (!haveDt) return fail(lineNo, "the first frame line needs dt=");
    frame.dt = dt;
    r.frames.push_back(std::move(frame));
  }
  // The state left at the end of the text tells which part is missing. Only a file whose "end"
  // line was read is accepted, so a truncated one is noticed.
  if (expect == Expect::Magic) return fail(lineNo, fmt::format("empty file (expected the header '{}')", kMagic));
  if (expect == Expect::Seed) return fail(lineNo, "missing the 'seed' line");
  if (expect != Expect::Nothing) return fail(lineNo, "missing the 'end' line (the recording was cut short)");
  return r;
}

Result<InputRecording> LoadRecording(const std::filesystem::path& path) {
  std::error_code ec;
  // On some platforms a directory opens as a stream and fails only on reading, so it gets its own
  // message first. The error_code overload does not throw, and a missing path falls through to the
  // open error.
  if (std::filesystem::is_directory(path, ec)) return MakeError(fmt::format("replay file '{}': is a directory", path.string()));
  std::ifstream in(path, std::ios::binary);
  if (!in) return MakeError(fmt::format("replay file '{}': cannot be opened", path.string()));
  // Read in chunks up to the cap: a device or a runaway file is refused, not
  // swallowed whole.
  std::string text;
  char chunk[64 * 1024];
  // The last, partial read sets the fail state but still delivers bytes, hence the gcount test. A
  // file of 100,000 bytes arrives as 65,536 and then 34,464.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxRecordingBytes) {
      return MakeError(fmt::format("replay file '{}': larger than {} MiB, which no recording reaches", path.string(),
                                   kMaxRecordingBytes >> 20));
    }
  }
  // Reaching the end of the file also stops the loop, but only a real read error sets bad().
  if (in.bad()) return MakeError(fmt::format("replay file '{}': read failed", path.string()));
  return ParseRecording(text, path.string());
}

Status SaveRecording(const InputRecording& r, const std::filesystem::path& path) {
  Status s = ReplaceFile(path, FormatRecording(r));
  if (!s) return MakeError(fmt::format("recording '{}' not saved: {}", path.string(), s.error()));
  return {};
}

// The file name and line in the message are the ones ParseRecording stored in the recording.
Status CheckRecordingSeed(const InputRecording& r, uint64_t seed) {
  if (r.seed == seed) return {};
  return MakeError(fmt::format("replay file '{}' line {}: recorded with seed {}, but this run uses seed {}",
                               r.file, r.seedLine, r.seed, seed));
}

}  // namespace wyrm
