// The loading screen: persists across scene loads, animates a filling ring
// and a "LOADING" caption while shown, fades out when a fresh game scene
// starts and back in before the game scene is reloaded. Scene files name it
// "Brambleworks::Loading".
#pragma once

#include <string>

#include "engine/scene/behaviour.h"
#include "engine/scene/routine.h"

namespace wyrm {
class UIText;
class UIImage;
class ClipPlayer;
}  // namespace wyrm

namespace wyrm::game::Brambleworks {

class Loading : public Behaviour {
  WYRM_BEHAVIOUR_NAMED(Loading, Behaviour, "Brambleworks::Loading")

 public:
  void Fields(FieldVisitor& v) override;

  /// The registered loading screen, or null.
  static Loading* Instance(World& world);

  /// Starts TurnOff.
  void OnStart();
  /// Plays the fade-out clip, then hides the screen 0.5 s later.
  Routine TurnOff();
  /// Shows the screen (ring and caption start afresh) and plays the fade-in clip.
  void BeforeLoadScene();

  /// Ring growth and shrinking rate, in fill per second.
  static constexpr float kRingRate = 2.5f;
  static constexpr float kCaptionStep = 0.15f;

  static void Describe(TypeBuilder<Loading>& t) {
    t.Method("OnStart", &Loading::OnStart);
    t.Method("BeforeLoadScene", &Loading::BeforeLoadScene);
  }

 protected:
  void Awake() override;
  void OnEnable() override;

 private:
  Routine Loop();
  Routine RotateImage();
  void PlayClip(const std::string& clip);

  Ref<UIText> loadingText;
  Ref<UIImage> loadingImg;
  std::string clip1;
  std::string clip2;
  Ref<ClipPlayer> animationQ;
  std::string loadingText0 = "LOADING";
  std::string loadingText1 = ".";
  bool _registered = false;
};

}  // namespace wyrm::game::Brambleworks
