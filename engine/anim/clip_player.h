// ClipPlayer: plays one clip at a time on its object, no state machine (the
// loading screen's fade in and out). Advanced by AnimSystem like Animator.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/clip.h"
#include "engine/anim/pose.h"
#include "engine/core/result.h"
#include "engine/scene/behaviour.h"

namespace wyrm {

class ClipPlayer : public Behaviour {
  WYRM_BEHAVIOUR(ClipPlayer, Behaviour)

 public:
  void Fields(FieldVisitor& v) override {
    v.Field("clip", _clipPath);
    v.Field("clips", _clipPaths);
    v.Field("playAutomatically", _playAutomatically, true);
    v.Field("speed", _speed, 1.f);
  }

  /// Makes the clip at `path` (an asset) the current clip; errors name it.
  Status SetClip(const std::string& path);
  void SetClip(std::shared_ptr<const AnimationClip> clip);
  const AnimationClip* clip() const { return _clip.get(); }

  /// Plays the current clip from its start.
  void Play();
  /// Plays the clip of this name (or asset path) from `clip` or `clips`;
  /// returns false, logging, when there is none.
  bool Play(const std::string& name);
  /// Stops where it is; the pose stays.
  void Stop();
  /// True from Play until Stop or the end of a clip that does not loop.
  bool isPlaying() const { return _playing; }
  double time() const { return _time; }

  float speed() const { return _speed; }
  void SetSpeed(float s) { _speed = s; }
  const std::vector<std::string>& bindProblems() const { return _problems; }

  void Advance(float dt);

 protected:
  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void BindNow();
  void Sample();

  std::string _clipPath;
  std::vector<std::string> _clipPaths;
  bool _playAutomatically = true;
  float _speed = 1;

  std::shared_ptr<const AnimationClip> _clip;
  std::vector<std::shared_ptr<const AnimationClip>> _library;  // `clips`, loaded
  PoseBinding _pose;
  bool _needsBind = true;
  bool _playing = false;
  bool _fresh = true;
  double _time = 0;
  std::vector<std::string> _problems;
};

}  // namespace wyrm
