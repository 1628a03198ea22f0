// Player: skill slots, the active skill, firing and the nine effects.
#include "engine/render/particle_system.h"
#include "engine/tween/tween.h"
#include "game/dragon/player.h"
#include "game/dragon/player_skills.h"
#include "game/input/input_manager.h"

namespace wyrm::game {

// Runs the dragon's skills from the button that picks one to the moment its effect is put away. A
// choice goes through the activation table to Activate, which hides the effects, records
// activeSkill and swaps the mouth part if needed. While the player holds, ClickHold calls
// FireSkill, which starts the breath sound and shows the effect through the skill table; on
// release, ClickedUp calls StopSkills, which undoes this through the stop table. SkillFixedUpdate
// casts the rays on the physics step, apart from those events. Both paths need _skillUseEnabled,
// and SkillStart must fill the tables before a hold can show an effect.
bool CombatGameState(World& world) {
  auto& fn = Combat(world).gameState;
  return fn && fn(world);
}

// An unset link counts as 0 elements, so skillSlots then becomes 0 rather than keeping an older
// value.
int CombatElementCount(World& world) {
  auto& fn = Combat(world).elementCount;
  return fn ? fn(world) : 0;
}

// The result tells whether a handler was linked, not how it fared; Die logs its warning on false.
bool CombatLevelFailed(World& world) {
  auto& fn = Combat(world).levelFailed;
  if (fn) fn(world);
  return bool(fn);
}

namespace {

size_t Index(Skills s) { return static_cast<size_t>(s); }
// The cast to size_t lets one comparison reject both ends: a negative number becomes a huge index
// and fails the test just as kSkillCount itself does.
bool ValidSkill(Skills s) { return Index(s) < static_cast<size_t>(kSkillCount); }

}  // namespace

void Player::SkillFields(FieldVisitor& v) {
  v.Field("fireBreathEffects", fireBreathEffects);
  v.Field("acidBreathEffects", acidBreathEffects);
  v.Field("iceBreathEffects", iceBreathEffects);
  v.Field("electricityEffects", electricityEffects);
  v.Field("teethEffect", teethEffect);
  v.Field("stoneBreathEffects", stoneBreathEffects);
  v.Field("magicEffects", magicEffects);
  v.Field("laserEffect", laserEffect);
  v.Field("sonicEffect", sonicEffect);
  // Seconds between teeth; SkillFixedUpdate applies it to Skills::Teeth and to no other skill.
  v.Field("shootRate", shootRate, 0.5f);
}

void Player::DescribeSkills(TypeBuilder<Player>& t) {
  // The registered name differs from the method: it binds the version taking a plain int, which
  // casts and passes on to SetSelectedSkillFromButton, where the range is checked.
  t.Method("SetSelectedSkillFromButton", &Player::SetSelectedSkillNumber);
  t.Method("ActivateFireSkill", &Player::ActivateFireSkill);
  t.Method("ActivateAcidSkill", &Player::ActivateAcidSkill);
  t.Method("ActivateIceSkill", &Player::ActivateIceSkill);
  t.Method("ActivateElectricSkill", &Player::ActivateElectricSkill);
  t.Method("ActivateTeethSkill", &Player::ActivateTeethSkill);
  t.Method("ActivateStoneSkill", &Player::ActivateStoneSkill);
  t.Method("ActivateMagicSkill", &Player::ActivateMagicSkill);
  t.Method("ActivateLaserSkill", &Player::ActivateLaserSkill);
  t.Method("ActivateSonicSkill", &Player::ActivateSonicSkill);
  t.Method("FillSkillSlots", &Player::FillSkillSlots);
  t.Method("EnableSkillUse", &Player::EnableSkillUse);
  t.Method("DisableSkillUse", &Player::DisableSkillUse);
  t.Method("StopSkills", &Player::StopSkills);
  t.Method("StopAllEffects", &Player::StopAllEffects);
}

// Fills three tables that share one index, the skill's own number. A new skill needs an entry in
// each, plus a case in EffectOf; FireSkill and StopSkills silently skip an empty entry.
void Player::BuildSkillMaps() {
  auto set = [](auto& map, Skills s, SkillAction a) { map[Index(s)] = a; };
  set(_skillDictionary, Skills::Fire, &Player::FireBreath);
  set(_skillDictionary, Skills::Acid, &Player::AcidSpray);
  set(_skillDictionary, Skills::Ice, &Player::IceBreath);
  set(_skillDictionary, Skills::Electric, &Player::ElectricShock);
  set(_skillDictionary, Skills::Teeth, &Player::TeethThrow);
  set(_skillDictionary, Skills::StoneGaze, &Player::StoneBreath);
  set(_skillDictionary, Skills::Magic, &Player::MagicCast);
  set(_skillDictionary, Skills::Laser, &Player::Laser);
  set(_skillDictionary, Skills::Sonic, &Player::Sonic);

  set(_skillActivationDictionary, Skills::Fire, &Player::ActivateFireSkill);
  set(_skillActivationDictionary, Skills::Acid, &Player::ActivateAcidSkill);
  set(_skillActivationDictionary, Skills::Ice, &Player::ActivateIceSkill);
  set(_skillActivationDictionary, Skills::Electric, &Player::ActivateElectricSkill);
  set(_skillActivationDictionary, Skills::Teeth, &Player::ActivateTeethSkill);
  set(_skillActivationDictionary, Skills::StoneGaze, &Player::ActivateStoneSkill);
  set(_skillActivationDictionary, Skills::Magic, &Player::ActivateMagicSkill);
  set(_skillActivationDictionary, Skills::Laser, &Player::ActivateLaserSkill);
  set(_skillActivationDictionary, Skills::Sonic, &Player::ActivateSonicSkill);

  set(_stopDictionary, Skills::Fire, &Player::StopFireBreath);
  set(_stopDictionary, Skills::Acid, &Player::StopAcidSpray);
  set(_stopDictionary, Skills::Ice, &Player::StopIceBreath);
  set(_stopDictionary, Skills::Electric, &Player::StopElectricShock);
  set(_stopDictionary, Skills::Teeth, &Player::StopTeethThrow);
  set(_stopDictionary, Skills::StoneGaze, &Player::StopStoneBreath);
  set(_stopDictionary, Skills::Magic, &Player::StopMagicCast);
  set(_stopDictionary, Skills::Laser, &Player::StopLaser);
  set(_stopDictionary, Skills::Sonic, &Player::StopSonic);
}

// Firing starts switched off and without tap handlers; EnableSkillUseRoutine adds them later, once
// the view is ready.
void Player::SkillStart() {
  FindUserInterface();
  StopAllEffects();
  SetRaycastOrigin();
  DisableSkillUse();
  BuildSkillMaps();
  AdjustBeams();
  StartRoutine(SkillSlotsRoutine());
}

// The count is read once, half a second after the start, so skillSlots does not hold this level's
// number before then.
Routine Player::SkillSlotsRoutine() {
  co_await WaitSeconds(0.5f);
  skillSlots = CombatElementCount(world());
}

bool Player::GameState() { return CombatGameState(world()); }

// --- choosing the active skill ---

void Player::SetSelectedSkillFromButton(Skills skill) {
  // The check must come before the table lookup, since the number may arrive unchecked from
  // SetSelectedSkillNumber and would index past the end.
  if (!ValidSkill(skill)) {
    log().Error("Player.SetSelectedSkillFromButton: {} is not a skill (0..{}); ignored", static_cast<int>(skill),
                kSkillCount - 1);
    return;
  }
  if (SkillAction a = _skillActivationDictionary[Index(skill)]) (this->*a)();
  else Activate(skill);  // before the maps are built (called ahead of Start)
}

void Player::SetSelectedSkillNumber(int skill) { SetSelectedSkillFromButton(static_cast<Skills>(skill)); }

// The order matters: the old effect is hidden at once, without its shrink, and activeSkill is set
// before RobotActivation, which reads it to pick the tongue's material. A skill changed in
// mid-hold needs nothing more, as the next FireSkill sees the new activeSkill.
void Player::Activate(Skills skill) {
  StopAllEffects();
  activeSkill = skill;
  if (skill == Skills::Electric || skill == Skills::Laser) RobotActivation();
  else FleshActivation();
}

void Player::ActivateFireSkill() { Activate(Skills::Fire); }
void Player::ActivateAcidSkill() { Activate(Skills::Acid); }
void Player::ActivateIceSkill() { Activate(Skills::Ice); }
void Player::ActivateElectricSkill() { Activate(Skills::Electric); }
void Player::ActivateTeethSkill() { Activate(Skills::Teeth); }
void Player::ActivateStoneSkill() { Activate(Skills::StoneGaze); }
void Player::ActivateMagicSkill() { Activate(Skills::Magic); }
void Player::ActivateLaserSkill() { Activate(Skills::Laser); }
void Player::ActivateSonicSkill() { Activate(Skills::Sonic); }

// Null means an unassigned effect or a number outside the enum, so callers must test the result.
GameObject* Player::EffectOf(Skills skill) const {
  switch (skill) {
    case Skills::Fire: return fireBreathEffects.get();
    case Skills::Acid: return acidBreathEffects.get();
    case Skills::Ice: return iceBreathEffects.get();
    case Skills::Electric: return electricityEffects.get();
    case Skills::Teeth: return teethEffect.get();
    case Skills::StoneGaze: return stoneBreathEffects.get();
    case Skills::Magic: return magicEffects.get();
    case Skills::Laser: return laserEffect.get();
    case Skills::Sonic: return sonicEffect.get();
  }
  return nullptr;
}

void Player::StopAllEffects() {
  for (int i = 0; i < kSkillCount; ++i)
    if (GameObject* e = EffectOf(static_cast<Skills>(i))) e->SetActive(false);
}

// --- permission and handlers ---

void Player::EnableSkillUse() { StartRoutine(EnableSkillUseRoutine()); }

// Grants firing after one second, if the dragon may still take the controls by then.
Routine Player::EnableSkillUseRoutine() {
  co_await WaitSeconds(1.f);
  // A hand-back still under way must not revive firing, nor arm a flight.
  if (!MayTakeControls()) co_return;
  _skillUseEnabled = true;
  TapEvents& e = InputManager::Events(world());
  // Several paths start this routine (GoFPSState and NormalControlRoutine among them). Without the
  // Contains tests a second run would add FireSkill twice, and each hold event would then fire
  // twice.
  if (!e.ClickHold.Contains(this, &Player::FireSkill)) e.ClickHold.Add(this, &Player::FireSkill);
  if (!e.ClickedUp.Contains(this, &Player::StopSkills)) e.ClickedUp.Add(this, &Player::StopSkills);
  co_await WaitSeconds(1.f);
}

// Takes away both the flag and the tap handlers. A release after this no longer reaches
// StopSkills, so a caller that may cut off a hold must call StopSkills itself, as Depart does.
void Player::DisableSkillUse() {
  _skillUseEnabled = false;
  _drawRays = false;
  StopBreathSound();
  SkillOnDestroy();
}

void Player::SkillOnDestroy() {
  StopBreathSound();
  TapEvents& e = InputManager::Events(world());
  // Remove takes out one copy; loop so that none is left, whatever added it.
  while (e.ClickHold.Contains(this, &Player::FireSkill)) e.ClickHold.Remove(this, &Player::FireSkill);
  while (e.ClickedUp.Contains(this, &Player::StopSkills)) e.ClickedUp.Remove(this, &Player::StopSkills);
}

// --- hold, cadence, release ---

void Player::FireSkill() {
  // The handlers can still be attached while firing is not allowed: over the interface, after Die
  // has cleared the flag, or in the travel view.
  if (CheckIfOnUI() || !_skillUseEnabled || tpsState) return;
  isUsingSkill = true;
  ShakeJaws();
  if (!ValidSkill(activeSkill)) return;
  // Held by our own flag, not by asking the mixer: whether a sound card
  // is there must not change how often the pitch is drawn.
  if (!_breathing || _breathSkill != activeSkill) {
    // Reached on the first event of a hold and when the skill changes during it; the old voice is
    // stopped first so that two breaths do not overlap. Later events of the same hold leave the
    // sound running.
    Sounds& sounds = Sounds::Of(world());
    sounds.Stop(_breathVoice);
    _breathVoice = sounds.StartBreath(activeSkill);
    _breathSkill = activeSkill;
    _breathing = true;
  }
  if (SkillAction a = _skillDictionary[Index(activeSkill)]) (this->*a)();
}

// Safe to repeat: the flag makes a second call do nothing, which matters because DisableSkillUse
// reaches it twice.
void Player::StopBreathSound() {
  if (!_breathing) return;
  Sounds::Of(world()).Stop(_breathVoice);
  _breathVoice = {};
  _breathing = false;
}

void Player::SkillFixedUpdate() {
  if (!GameState() || !_skillUseEnabled) return;
  // Skills other than teeth cast on every fixed step, with no rate limit.
  if (activeSkill != Skills::Teeth) {
    CastRays();
    return;
  }
  // The rate clock ticks whether or not the player holds; a tooth flies
  // only on a tick, strictly after the last one plus shootRate.
  const double now = time().fixedTime;
  // With shootRate 0.5 and the last shot at 10.0, a step at 10.5 does not fire but one at 10.52
  // does. The clock then restarts from 10.52, so the next shot comes after 11.02 and lateness is
  // not made up.
  if (now > _lastShotTime + shootRate) {
    CastRays();
    _lastShotTime = now;
  }
}

// The sound, jaws and flags are reset before the skill number is checked, so they end even when
// activeSkill has no valid table entry.
void Player::StopSkills() {
  _drawRays = false;
  isUsingSkill = false;
  StopBreathSound();
  StopShakingJaws();
  if (!ValidSkill(activeSkill)) return;
  if (SkillAction a = _stopDictionary[Index(activeSkill)]) (this->*a)();
}

void Player::ShowEffect(Skills skill) {
  // Set ahead of the early return, so the flag goes up even when the skill has no effect object or
  // it is already showing.
  _drawRays = true;
  GameObject* e = EffectOf(skill);
  // FireSkill comes here on each hold event; leaving an active effect alone keeps its particles
  // from restarting every time.
  if (!e || e->activeSelf()) return;
  e->SetActive(true);
  // A hidden system keeps the particles it had when it was put away; left
  // alone, the last breath would hang in the air for a moment.
  FrameArena::Scope scope(world().frameArena());
  // Declared after the arena scope so that it is destroyed first, while the memory it borrows is
  // still held.
  ScratchVector<ParticleSystem*> systems(&world().frameArena());
  e->GetComponentsInChildren(systems);
  for (ParticleSystem* ps : systems) {
    ps->Clear();
    ps->Play();
  }
}

void Player::FireBreath() { ShowEffect(Skills::Fire); }
void Player::AcidSpray() { ShowEffect(Skills::Acid); }
void Player::IceBreath() { ShowEffect(Skills::Ice); }
void Player::ElectricShock() { ShowEffect(Skills::Electric); }
void Player::TeethThrow() { ShowEffect(Skills::Teeth); }
void Player::StoneBreath() { ShowEffect(Skills::StoneGaze); }
void Player::MagicCast() { ShowEffect(Skills::Magic); }
void Player::Laser() { ShowEffect(Skills::Laser); }
void Player::Sonic() { ShowEffect(Skills::Sonic); }

// --- putting the effects away ---

void Player::StopFireBreath() { StartRoutine(StopFireBreathRoutine()); }
void Player::StopAcidSpray() { StartRoutine(StopAcidSprayRoutine()); }
void Player::StopIceBreath() { StartRoutine(StopIceBreathRoutine()); }
void Player::StopElectricShock() { StartRoutine(StopElectricShockRoutine()); }
void Player::StopTeethThrow() { StartRoutine(StopTeethThrowRoutine()); }
void Player::StopStoneBreath() { StartRoutine(StopStoneBreathRoutine()); }
void Player::StopMagicCast() { StartRoutine(StopMagicCastRoutine()); }
void Player::StopLaser() { StartRoutine(StopLaserRoutine()); }
void Player::StopSonic() { StartRoutine(StopSonicRoutine()); }

// The reference is taken by value because the routine outlives the call that started it. It is
// resolved again after the wait, since the object may have gone by then.
Routine Player::ShrinkAndHideRoutine(Ref<GameObject> effect, float hideAfter) {
  TweenHandle shrink;
  if (GameObject* e = effect.get()) shrink = Tweens::Of(world()).Scale(e->transform(), Vec3(0), 0.3f).SetEase(Ease::Linear);
  // With hideAfter 0.5 the 0.3 second shrink has been over for about 0.2 seconds when the effect
  // is hidden; with 0 it is cut short.
  co_await WaitSeconds(hideAfter);
  if (GameObject* e = effect.get()) {
    // A shrink still running (acid, sonic) would undo the reset, and the
    // effect must be at full scale when it is next shown.
    Tweens::Of(world()).Kill(shrink);
    e->SetActive(false);
    // Full scale is taken to be 1 on each axis, so an effect set up at another scale comes back at
    // 1 after its first release.
    e->transform().SetLocalScale(Vec3(1));
  }
}

// This and its siblings are plain functions that hand back the shared routine, so they hold no
// co_await of their own.
Routine Player::StopFireBreathRoutine() { return ShrinkAndHideRoutine(fireBreathEffects, 0.5f); }
Routine Player::StopIceBreathRoutine() { return ShrinkAndHideRoutine(iceBreathEffects, 0.5f); }
Routine Player::StopElectricShockRoutine() { return ShrinkAndHideRoutine(electricityEffects, 0.5f); }
Routine Player::StopStoneBreathRoutine() { return ShrinkAndHideRoutine(stoneBreathEffects, 0.5f); }
Routine Player::StopMagicCastRoutine() { return ShrinkAndHideRoutine(magicEffects, 0.5f); }
Routine Player::StopLaserRoutine() { return ShrinkAndHideRoutine(laserEffect, 0.5f); }
// Acid and sonic go on the next frame, before their shrink has ended.
Routine Player::StopAcidSprayRoutine() { return ShrinkAndHideRoutine(acidBreathEffects, 0.f); }
Routine Player::StopSonicRoutine() { return ShrinkAndHideRoutine(sonicEffect, 0.f); }

// Teeth vanish without a shrink, and their scale is never touched. The co_await is what makes this
// body a coroutine, able to yield a Routine without a return statement.
Routine Player::StopTeethThrowRoutine() {
  if (GameObject* e = teethEffect.get()) e->SetActive(false);
  co_await NextFrame();
}

}  // namespace wyrm::game
