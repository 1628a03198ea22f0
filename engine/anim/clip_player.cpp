/*
 * Plays one clip at a time by moving a clock and writing the clip's pose on each Advance. Awake
 * loads the clips, and being enabled or disabled joins or leaves AnimSystem. SetClip only marks
 * the binding stale; the next Advance binds before it poses, so a swap never touches a binding in
 * use. Play resets the clock and marks the start as fresh, so events at the very start still fire.
 */
#include "engine/anim/clip_player.h"

#include <fmt/format.h>

#include "engine/anim/anim_system.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace wyrm {

void ClipPlayer::Awake() {
  AnimSystem::Install(world());
  for (const std::string& path : _clipPaths) {
    auto r = world().assets().Load<AnimationClip>(path);
    if (!r) {
      log().Error("ClipPlayer on \"{}\": field \"clips\": {}", gameObject().path(), r.error());
      continue;
    }
    _library.push_back(r.value());
  }
  if (!_clipPath.empty()) {
    auto r = world().assets().Load<AnimationClip>(_clipPath);
    if (!r) {
      log().Error("ClipPlayer on \"{}\": field \"clip\": {}", gameObject().path(), r.error());
    } else {
      _clip = r.value();
    }
  }
}

void ClipPlayer::Start() {
  // The _playing test keeps a Play made before Start from being sent back to its beginning.
  if (_playAutomatically && _clip && !_playing) Play();
}

void ClipPlayer::OnEnable() { AnimSystem::Install(world()).Add(*this); }

void ClipPlayer::OnDisable() {
  if (auto* s = world().FindService<AnimSystem>()) s->Remove(*this);
}

// A failed load returns before anything changes, so the current clip plays on.
Status ClipPlayer::SetClip(const std::string& path) {
  auto r = world().assets().Load<AnimationClip>(path);
  if (!r) return MakeError(fmt::format("ClipPlayer on \"{}\": {}", gameObject().path(), r.error()));
  SetClip(r.value());
  return {};
}

void ClipPlayer::SetClip(std::shared_ptr<const AnimationClip> clip) {
  // Setting the current clip again neither stops it nor forces a new bind.
  if (clip == _clip) return;
  _clip = std::move(clip);
  _playing = false;
  _needsBind = true;
}

void ClipPlayer::Play() {
  if (!_clip) {
    log().Once(LogLevel::Warning, fmt::format("clipplayer.noclip:{}", gameObject().path()),
               fmt::format("ClipPlayer on \"{}\": Play with no clip", gameObject().path()));
    return;
  }
  // Backwards play starts at the end: a 2 s clip at speed -1 runs from 2 down to 0.
  _time = _speed < 0.f ? _clip->length : 0.0;
  _fresh = true;
  _playing = true;
}

bool ClipPlayer::Play(const std::string& name) {
  auto matches = [&](const std::shared_ptr<const AnimationClip>& c) { return c && c->name == name; };
  std::shared_ptr<const AnimationClip> found;
  if (matches(_clip)) found = _clip;
  for (auto& c : _library)
    if (!found && matches(c)) found = c;
  if (!found) {
    // Asset paths name clips too.
    if (name == _clipPath) found = _clip;
    for (size_t i = 0; i < _clipPaths.size() && i < _library.size(); ++i)
      if (!found && _clipPaths[i] == name) found = _library[i];
  }
  if (!found) {
    log().Once(LogLevel::Warning, fmt::format("clipplayer.name:{}:{}", gameObject().path(), name),
               fmt::format("ClipPlayer on \"{}\": no clip \"{}\"", gameObject().path(), name));
    return false;
  }
  SetClip(found);
  Play();
  return true;
}

void ClipPlayer::Stop() { _playing = false; }

void ClipPlayer::BindNow() {
  _needsBind = false;
  _problems.clear();
  std::vector<std::shared_ptr<const AnimationClip>> all;
  if (_clip) all.push_back(_clip);
  // The current clip may also be in the library, so it is skipped here rather than bound twice.
  for (auto& c : _library)
    if (c != _clip) all.push_back(c);
  _pose.Bind(gameObject(), all, fmt::format("ClipPlayer on \"{}\"", gameObject().path()), _problems);
  for (const std::string& p : _problems) log().Error("{}", p);
}

void ClipPlayer::Advance(float dt) {
  // Comes before the playing test, so bindProblems is filled even while idle, and before
  // ClipIndex, which needs the new binding.
  if (_needsBind) BindNow();
  if (!_playing || !_clip) return;
  int ci = _pose.ClipIndex(_clip.get());
  double from = _time;
  _time += static_cast<double>(dt) * _speed;
  // Stops exactly on the end: in a 1 s clip, 0.95 plus 0.1 is cut to 1. This last step still poses
  // and fires events below. A looping clip's time is left unwrapped so crossings can be counted.
  if (!_clip->loop) {
    double end = _speed < 0.f ? 0.0 : _clip->length;
    bool done = _speed < 0.f ? _time <= end : _time >= end;
    if (done) {
      _time = end;
      _playing = false;
    }
  }
  // _fresh lasts until the clock first moves, so a paused first step does not lose an event at the
  // start.
  if (_time != from) {
    _pose.QueueEvents(ci, from, _time, _fresh);
    _fresh = false;
  }
  _pose.BeginPose();
  _pose.AddClip(ci, _time, 1.f, false);
  _pose.WritePose();
  // Comes last, so handlers run after this step's pose is written, and a SetClip from one waits
  // for the next Advance to bind.
  _pose.DispatchEvents();
}

}  // namespace wyrm
