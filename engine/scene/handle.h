// Handles of the scene layer. Objects and behaviours live in separate slot
// arrays whose indices overlap, so their handles are distinct types: one can
// never be resolved as the other.
#pragma once

#include "engine/core/id.h"

namespace wyrm {

using ObjectHandle = GenerationalId<struct ObjectTag>;
using BehaviourHandle = GenerationalId<struct BehaviourTag>;

}  // namespace wyrm
