#include "game/cameras/register_cameras.h"

#include "game/cameras/camera_script_main.h"

namespace wyrm::game {

void RegisterCamerasTypes(TypeRegistry& r) { r.Add<CameraScriptMain>(); }

}  // namespace wyrm::game
