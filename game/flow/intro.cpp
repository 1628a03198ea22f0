/*
 * Start schedules a single delayed load; because it is asynchronous, only an error already known
 * when LoadSceneAsync returns is logged here.
 */
#include "game/flow/intro.h"

#include "engine/scene/world.h"

namespace wyrm::game {

void Intro::Start() {
  Invoke([this] { LoadNextScene(); }, kDelay);
}

void Intro::LoadNextScene() {
  const int next = world().scenes().activeBuildIndex() + 1;
  log().Info("Intro: loading build index {}", next);
  auto op = world().scenes().LoadSceneAsync(next);
  if (op->isDone && !op->error.empty()) log().Error("Intro: {}", op->error);
}

}  // namespace wyrm::game
