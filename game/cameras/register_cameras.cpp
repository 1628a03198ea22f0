/*
 * Adds the three camera behaviours to the caller's registry, so that the caller need not include
 * the camera headers.
 */
#include "game/cameras/register_cameras.h"

#include "game/cameras/camera_controller_fps.h"
#include "game/cameras/camera_script_main.h"
#include "game/cameras/follower_camera.h"

namespace wyrm::game {

void RegisterCamerasTypes(TypeRegistry& r) {
  r.Add<CameraScriptMain>();
  r.Add<FollowerCamera>();
  r.Add<CameraControllerFPS>();
}

}  // namespace wyrm::game
