/*
 * Turns the command line into an Options value, or into an error message for the first argument
 * that is wrong. ParseOptions walks the arguments once, and two lambdas fetch and convert the
 * value that follows an option. Rules that involve two options wait until the loop is done, so the
 * order on the command line does not matter. Nothing is printed here: the caller shows the error
 * together with Usage.
 */
#include "apps/wyrm/options.h"

#include <fmt/format.h>

#include <charconv>

namespace wyrm::app {

// One string literal joined from its lines, so the caller has nothing to free. It is not generated
// from the parser, so a new option has to be added both here and in ParseOptions.
const char* Usage() {
  return "usage: wyrm [options]\n"
         "  --headless          no window, no GL (the default when there is no display)\n"
         "  --frames N          stop after N frames\n"
         "  --seed S            random seed (default 1)\n"
         "  --data-dir D        where the save file lives (default $XDG_DATA_HOME/wyrm)\n"
         "  --assets D          the assets folder (default: the one next to the sources)\n"
         "  --scene NAME        start in assets/scenes/NAME.json instead of the intro\n"
         "  --screenshot FILE   write the last frame to a PNG (the third without\n"
         "                      --frames; with --autoplay the bot's last)\n"
         "  --size WxH          window size (default: fitted to the display, or the last window)\n"
         "  --fps               show the frame rate\n"
         "  --frame-stats       print frame-interval statistics at exit\n"
         "  --first-swap-stamp  print the monotonic clock (ns) when the first frame is shown\n"
         "  --realtime          headless: keep to real time, so the frame limiter works\n"
         "  --state-hash        print a hash of the final state at exit\n"
         "  --autoplay          let the bot play, through the pointer like a player\n"
         "  --levels N          with --autoplay: stop after N levels won\n"
         "  --autoplay-passive  the bot picks its egg and elements, never fires, and\n"
         "                      presses retry when the soldiers have won\n"
         "  --autoplay-clumsy   the bot plays like someone new to the game: slow to\n"
         "                      turn the view, a second before every hold\n"
         "  --shots PREFIX      with --autoplay: PREFIX-gallery.png, PREFIX-fight.png and\n"
         "                      PREFIX-success.png as the bot gets there (fixed frame steps)\n"
         "  --record FILE       record the input to FILE\n"
         "  --replay FILE       replay the input recorded in FILE\n"
         "  --audio-out FILE    with --headless: write the mixed sound to a WAV file\n";
}

namespace {
// Succeeds only when the whole string is a number that fits T: "12" passes, while "12x", " 12",
// "+12" and "" fail. On "12x" `out` has already been set to 12, so callers must drop it after a
// failure.
template <class T>
bool ParseNumber(const std::string& s, T& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}
}  // namespace

Result<Options> ParseOptions(const std::vector<std::string>& args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves `i` on to the value, so the loop does not read it again as an option. `a` stays bound
    // to the option itself, which keeps later error messages naming the right one. The next
    // argument is taken whatever it looks like, even if it starts with dashes.
    auto value = [&](const char* what) -> Result<std::string> {
      if (i + 1 >= args.size()) return MakeError(a + " needs " + what);
      return args[++i];
    };
    // Reports through a Status instead of returning from ParseOptions; the check at the end of the
    // loop body picks it up.
    auto number = [&](auto& out, const char* what) -> Status {
      auto v = value(what);
      if (!v) return MakeError(v.error());
      if (!ParseNumber(v.value(), out)) return MakeError(a + " needs " + what + ", not '" + v.value() + "'");
      return {};
    };
    Status s;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--frames") {
      s = number(o.frames, "a frame count");
      // Testing `s` first keeps a parse error from being replaced by the range message.
      if (s && o.frames < 0) s = MakeError("--frames needs a count of 0 or more");
    } else if (a == "--seed") {
      s = number(o.seed, "a whole number");
      // Tells a seed the user chose from the default, so that a replay takes the recording's seed
      // only when none was given.
      o.seedGiven = true;
    } else if (a == "--levels") {
      s = number(o.levels, "a level count");
      if (s && (o.levels < 1 || o.levels > kMaxLevels))
        s = MakeError(fmt::format("--levels needs a count from 1 to {}, not {}", kMaxLevels, o.levels));
    } else if (a == "--data-dir" || a == "--assets" || a == "--scene" || a == "--screenshot" || a == "--record" ||
               a == "--replay" || a == "--audio-out" || a == "--shots") {
      auto v = value("a value");
      if (!v) return MakeError(v.error());
      // An empty string in these fields means the option was not given, so an empty value would be
      // silently ignored later on.
      if (v.value().empty()) return MakeError(a + " needs a value, not an empty one");
      // The last branch catches whatever is left, which is --replay. An option added to the
      // condition above needs its own branch here, or its value would land in o.replay.
      std::string& target = a == "--data-dir" ? o.dataDir
                            : a == "--assets" ? o.assetsDir
                            : a == "--scene"  ? o.scene
                            : a == "--screenshot" ? o.screenshot
                            : a == "--record" ? o.record
                            : a == "--audio-out" ? o.audioOut
                            : a == "--shots" ? o.shots
                                              : o.replay;
      target = v.value();
    } else if (a == "--size") {
      auto v = value("WxH");
      if (!v) return MakeError(v.error());
      // Splits at the first 'x': "720x1280" gives 720 and 1280, while "720x1280x2" fails because
      // "1280x2" is not a number. Each side must lie between 16 and 16384.
      size_t x = v.value().find('x');
      if (x == std::string::npos || !ParseNumber(v.value().substr(0, x), o.width) ||
          !ParseNumber(v.value().substr(x + 1), o.height) || o.width < 16 || o.height < 16 || o.width > 16384 ||
          o.height > 16384)
        return MakeError("--size needs WxH, like 720x1280, not '" + v.value() + "'");
    } else if (a == "--state-hash") {
      o.stateHash = true;
    } else if (a == "--autoplay") {
      o.autoplay = true;
    } else if (a == "--autoplay-passive") {
      // Turns the bot on as well, so this option alone satisfies the --shots check below.
      o.autoplay = o.passive = true;
    } else if (a == "--autoplay-clumsy") {
      o.autoplay = o.clumsy = true;
    } else if (a == "--fps") {
      o.fps = true;
    } else if (a == "--frame-stats") {
      o.frameStats = true;
    } else if (a == "--first-swap-stamp") {
      o.firstSwapStamp = true;
    } else if (a == "--realtime") {
      o.realTime = true;
    } else if (a == "--help" || a == "-h") {
      // Parsing goes on after this, so a bad argument later on the line still gives an error
      // instead of the help text.
      o.help = true;
    } else {
      return MakeError("unknown option '" + a + "'");
    }
    // Catches failures left in `s` by the numeric options; the other branches return their errors
    // directly.
    if (!s) return MakeError(s.error());
  }
  if (!o.record.empty() && !o.replay.empty()) return MakeError("--record and --replay cannot be used together");
  // Both would feed the input: the replay shuts the bot's finger out.
  if (o.autoplay && !o.replay.empty()) return MakeError("--autoplay and --replay cannot be used together");
  if (!o.shots.empty() && !o.autoplay) return MakeError("--shots needs --autoplay: the bot says when to take them");
  // Only an explicit 0 is refused. Without --frames the count is not 0, and the run picks the
  // frame itself.
  if (!o.screenshot.empty() && o.frames == 0) return MakeError("--screenshot needs at least one frame (--frames 1 or more)");
  return o;
}

}  // namespace wyrm::app
