/*
 * Drives the loading screen as a set of timed routines on one object that outlives scene loads.
 * Awake decides whether this copy is the registered one, and OnEnable starts the ring and caption
 * routines for that copy alone. OnStart plays the first clip and then hides the object, while
 * BeforeLoadScene shows it again with the second clip. Hiding and showing work by switching the
 * game object's active state.
 */
#include "game/flow/loading.h"

#include "engine/anim/clip_player.h"
#include "engine/scene/world.h"
#include "engine/ui/graphic.h"
#include "game/core/singleton.h"

namespace wyrm::game::Brambleworks {

void Loading::Fields(FieldVisitor& v) {
  v.Field("loadingText", loadingText);
  v.Field("loadingImg", loadingImg);
  v.Field("clip1", clip1);
  v.Field("clip2", clip2);
  v.Field("animationQ", animationQ);
  v.Field("loadingText0", loadingText0, "LOADING");
  v.Field("loadingText1", loadingText1, ".");
}

Loading* Loading::Instance(World& world) { return game::Instance<Loading>(world); }

void Loading::Awake() {
  // A copy that fails to register returns here with _registered still false, so OnEnable starts no
  // animation for it.
  if (!RegisterSingleton(*this)) return;
  _registered = true;
  world().DontDestroyOnLoad(gameObject());
}

void Loading::OnEnable() {
  if (!_registered) return;
  StartRoutine(Loop());
  StartRoutine(RotateImage());
}

void Loading::OnStart() {
  if (isActiveAndEnabled()) StartRoutine(TurnOff());
}

void Loading::PlayClip(const std::string& clip) {
  ClipPlayer* player = animationQ.get();
  if (!player || clip.empty()) return;
  if (Status s = player->SetClip(clip); !s) {
    // The key holds the clip name, so a failure of clip1 does not silence a later one of clip2.
    log().Once(LogLevel::Error, "Loading.clip:" + clip, "Loading: " + s.error());
    return;
  }
  player->Play();
}

Routine Loading::TurnOff() {
  PlayClip(clip1);
  co_await WaitSeconds(0.5f);
  log().Info("Loading: screen off");
  gameObject().SetActive(false);
}

void Loading::BeforeLoadScene() {
  // TurnOff left the object inactive, so it must be active again before the clip is played on it.
  gameObject().SetActive(true);
  PlayClip(clip2);
  log().Info("Loading: screen on");
}

// At kRingRate 2.5 a phase from 0 to 1 takes about 0.4 s at any frame rate. The image is looked up
// anew at every use, so a missing one skips the drawing but not the timing.
Routine Loading::Loop() {
  co_await NextFrame();
  float t = 0;
  for (;;) {
    // The fill is set before t moves, and t is not reset between phases:
    // each phase starts where the last one overshot.
    while (t < 1) {
      if (UIImage* img = loadingImg.get()) img->fillAmount = t;
      t += time().deltaTime * kRingRate;
      co_await EndOfFrame();
    }
    if (UIImage* img = loadingImg.get()) img->fillClockwise = false;
    while (t > 0) {
      if (UIImage* img = loadingImg.get()) img->fillAmount = t;
      t -= time().deltaTime * kRingRate;
      co_await EndOfFrame();
    }
    if (UIImage* img = loadingImg.get()) img->fillClockwise = true;
  }
}

Routine Loading::RotateImage() {
  // Built once: the caption cycles through four texts.
  const std::string captions[4] = {loadingText0 + "\n", loadingText0 + "\n" + loadingText1,
                                   loadingText0 + "\n" + loadingText1 + loadingText1,
                                   loadingText0 + "\n" + loadingText1 + loadingText1 + loadingText1};
  // Step runs 0, 1, 2, 3 and back to 0, so at 0.15 s a text the dots repeat every 0.6 s.
  for (int step = 0;; step = (step + 1) % 4) {
    if (UIText* text = loadingText.get()) text->text = captions[step];
    co_await WaitSeconds(kCaptionStep);
  }
}

}  // namespace wyrm::game::Brambleworks
