/*
 * Adds the utility types to the registry it is given, AutoRotate from game/core among them; a new
 * utility behaviour needs its own line here.
 */
#include "game/utilities/register_utilities.h"

#include "game/core/auto_rotate.h"
#include "game/utilities/death_sheet.h"
#include "game/utilities/fps_counter.h"
#include "game/utilities/frame_rate_manager.h"
#include "game/utilities/pitch_shift.h"
#include "game/utilities/screen_notice.h"

namespace wyrm::game {

void RegisterUtilitiesTypes(TypeRegistry& r) {
  r.Add<AutoRotate>();
  r.Add<PitchShift>();
  r.Add<FrameRateManager>();
  r.Add<FpsCounter>();
  r.Add<ScreenNotice>();
  r.Add<DeathSheet>();
}

}  // namespace wyrm::game
