// InputManager: turns the primary button "Fire1" into four tap events. The
// events are class-level (in the World's persistent area), so they outlive
// every scene load while the manager itself is made anew with each load.
#pragma once

#include "engine/input/controls.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/event.h"

namespace wyrm::game {

/// The handler type of the tap events: no arguments, no result.
using ClickEvent = Event<>;

/// The four class-level events, one set per World.
struct TapEvents {
  ClickEvent InitialClick;  ///< once per manager, during its first press
  ClickEvent Clicked;       ///< the frame the button goes down
  ClickEvent ClickedUp;     ///< the frame it is released
  ClickEvent ClickHold;     ///< every frame it is held, the down frame included
};

class InputManager : public Behaviour {
  WYRM_BEHAVIOUR(InputManager, Behaviour)

 public:
  static constexpr InputName ButtonName{"Fire1"};

  void Fields(FieldVisitor& v) override { v.Field("isUserInputLocked", isUserInputLocked, false); }

  /// The registered manager, or null.
  static InputManager* instance(World& world);
  /// This World's events. Subscribe with e.g.
  /// `InputManager::Events(w).ClickHold.Add(this, &Player::FireSkill)`.
  static TapEvents& Events(World& world);

  /// While true no event of any kind is raised.
  bool isUserInputLocked = false;

  /// Removes the first-press relay from Clicked (nothing when it is gone).
  void Unsubscribe();

  static void Describe(TypeBuilder<InputManager>& t) { t.Method("Unsubscribe", &InputManager::Unsubscribe); }

 protected:
  void Awake() override;
  void Update() override;

 private:
  void CheckInput();
  void OnClicked();
  void OnClickHold();
  void OnClickedUp();
  /// The first-press relay: unsubscribes itself, then raises InitialClick.
  void OnInitialClick();

  bool _registered = false;
  bool _pressSeen = false;  // the game saw the press that is down now
};

}  // namespace wyrm::game
