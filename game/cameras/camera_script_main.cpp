#include "game/cameras/camera_script_main.h"

#include "game/core/singleton.h"

namespace wyrm::game {

CameraScriptMain* CameraScriptMain::Instance(World& world) { return game::Instance<CameraScriptMain>(world); }

void CameraScriptMain::Awake() { RegisterAlways(*this); }

}  // namespace wyrm::game
