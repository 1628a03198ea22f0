// Showing, hiding, enabling and disabling through designer references,
// which are often unset or name an object already destroyed: those are
// skipped, never dereferenced.
#pragma once

#include <type_traits>
#include <vector>

#include "engine/scene/behaviour.h"
#include "engine/scene/game_object.h"
#include "engine/scene/ref.h"

namespace wyrm {

/// Shows or hides the object (for a behaviour's reference, its object).
template <class T>
void Show(const Ref<T>& ref, bool active) {
  if (T* p = ref.get()) {
    if constexpr (std::is_same_v<std::remove_const_t<T>, GameObject>) p->SetActive(active);
    else p->gameObject().SetActive(active);
  }
}

template <class T>
void ShowAll(const std::vector<Ref<T>>& refs, bool active) {
  for (const Ref<T>& r : refs) Show(r, active);
}

/// Enables or disables the behaviour.
template <class B>
void Enable(const Ref<B>& ref, bool enabled) {
  if (B* b = ref.get()) b->SetEnabled(enabled);
}

template <class B>
void EnableAll(const std::vector<Ref<B>>& refs, bool enabled) {
  for (const Ref<B>& r : refs) Enable(r, enabled);
}

}  // namespace wyrm
