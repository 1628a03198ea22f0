#include "game/dragon/dragon_mouth.h"

#include "engine/render/camera.h"
#include "engine/scene/game_object.h"

namespace wyrm::game {

void DragonMouth::Fields(FieldVisitor& v) { v.Field("playerCamera", playerCamera); }

// A template cannot name the scene's camera: the mouth takes the main one.
void DragonMouth::Start() {
  if (playerCamera) return;
  if (Camera* main = Camera::main(world())) playerCamera = Ref<Camera>(main);
  else log().Warn("DragonMouth on '{}': no playerCamera and no main camera; the mouth does not turn", gameObject().path());
}

void DragonMouth::LateUpdate() {
  if (Camera* c = playerCamera.get()) transform().SetRotation(c->transform().rotation());
}

}  // namespace wyrm::game
