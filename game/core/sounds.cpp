/*
 * Makes the game's clips from synthesis recipes and plays them on an effects bus and a music bus.
 * SoundSynthesis queues its jobs when built; worker threads, and any thread that needs a clip at
 * once, claim them through an atomic state, so no job runs twice. While that goes on, Sounds
 * fetches single clips on demand; once all are made it takes them over and lets go of the
 * synthesis. At the end of each frame it also moves the music level down or up, depending on
 * whether a breath is sounding.
 */
#include "game/core/sounds.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/audio/synth.h"
#include "engine/core/inline_function.h"
#include "engine/scene/world.h"

namespace wyrm::game {

namespace {
using synth::HissDesc;
using synth::ToneDesc;
using synth::Wave;

std::shared_ptr<const AudioClip> Share(AudioClip c) { return std::make_shared<const AudioClip>(std::move(c)); }

// The seed follows the skill's number (Ice gets 102), so every breath has its own and keeps it
// from run to run. Fields a case doesn't set keep the defaults of HissDesc.
HissDesc Breath(Skills s) {
  HissDesc d;
  d.name = std::string("breath_") + SkillName(s);
  d.seconds = 2.f;
  d.seed = 100 + static_cast<uint32_t>(s);
  switch (s) {
    case Skills::Fire: d.lowHz = 80, d.highHz = 1400, d.flutterHz = 7, d.flutterDepth = 0.35f, d.crackle = 0.6f; break;
    case Skills::Acid: d.lowHz = 2500, d.highHz = 9000, d.flutterHz = 3, d.flutterDepth = 0.2f; break;
    case Skills::Ice: d.lowHz = 1800, d.highHz = 7000, d.crackle = 0.9f; break;
    case Skills::Electric: d.lowHz = 600, d.highHz = 5000, d.toneHz = 110, d.toneLevel = 0.45f, d.flutterHz = 25, d.flutterDepth = 0.5f; break;
    case Skills::Teeth: d.lowHz = 900, d.highHz = 4000, d.flutterHz = 6, d.flutterDepth = 0.95f, d.crackle = 0.5f; break;
    case Skills::StoneGaze: d.lowHz = 30, d.highHz = 350, d.flutterHz = 2, d.flutterDepth = 0.3f, d.crackle = 0.2f; break;
    case Skills::Magic: d.lowHz = 3000, d.highHz = 8000, d.toneHz = 880, d.toneLevel = 0.35f, d.flutterHz = 5, d.flutterDepth = 0.4f; break;
    case Skills::Laser: d.lowHz = 2000, d.highHz = 6000, d.toneHz = 1760, d.toneLevel = 0.7f; break;
    case Skills::Sonic: d.lowHz = 100, d.highHz = 900, d.toneHz = 150, d.toneLevel = 0.5f, d.flutterHz = 8, d.flutterDepth = 0.9f; break;
  }
  d.level = 0.5f;
  return d;
}

ToneDesc ToneOf(std::string name, float seconds, float from, float to, Wave w, float decay, float noise = 0.f,
                float level = 0.6f) {
  ToneDesc d;
  d.name = std::move(name);
  d.seconds = seconds, d.startHz = from, d.endHz = to, d.wave = w, d.decay = decay, d.noise = noise, d.level = level;
  return d;
}

synth::MusicDesc MusicOf(Theme t) {
  synth::MusicDesc m;
  const std::vector<int> major{0, 2, 4, 5, 7, 9, 11}, minor{0, 2, 3, 5, 7, 8, 10}, dorian{0, 2, 3, 5, 7, 9, 10};
  switch (t) {
    case Theme::Meadow: m.name = "music_meadow", m.rootHz = 261.6f, m.bpm = 104, m.scale = major, m.chords = {0, 4, 5, 3}; break;
    case Theme::Desert: m.name = "music_desert", m.rootHz = 220.f, m.bpm = 92, m.scale = {0, 1, 4, 5, 7, 8, 10}, m.chords = {0, 1, 0, 6}; break;
    case Theme::Snow: m.name = "music_snow", m.rootHz = 293.7f, m.bpm = 80, m.scale = major, m.chords = {0, 3, 5, 4}, m.lead = Wave::Sine; break;
    case Theme::Swamp: m.name = "music_swamp", m.rootHz = 196.f, m.bpm = 88, m.scale = dorian, m.chords = {0, 3, 0, 6}; break;
    case Theme::Volcano: m.name = "music_volcano", m.rootHz = 164.8f, m.bpm = 126, m.scale = minor, m.chords = {0, 5, 6, 4}, m.lead = Wave::Square; break;
    // Count is the number of themes and not a theme; it is listed to keep the switch complete.
    case Theme::Count: break;
  }
  m.seed = 200 + static_cast<uint32_t>(t);
  m.level = 0.6f;
  return m;
}

// A type local to this file, so no other code can name the persistent slot that holds the silent
// fallback.
struct Holder {
  Sounds sounds;
};
}  // namespace

// Looks for the theme's name anywhere in the sky's name, case-sensitively and in table order:
// "sky_snow_dusk" gives Snow. A name that matches nothing gets Meadow.
Theme ThemeOfSky(std::string_view sky) {
  static constexpr std::pair<std::string_view, Theme> kNames[] = {
      {"meadow", Theme::Meadow}, {"desert", Theme::Desert}, {"snow", Theme::Snow},
      {"swamp", Theme::Swamp},   {"volcano", Theme::Volcano}};
  for (auto [name, theme] : kNames)
    if (sky.find(name) != std::string_view::npos) return theme;
  return Theme::Meadow;
}

// Relies on the death sounds standing in Sfx in the order of Skills, without gaps, from DeathFire
// on: Electric is 3, so it gives DeathFire + 3. A value out of range is held to the nearest end,
// so 12 counts as Sonic.
Sfx DeathSound(Skills s) {
  int i = std::clamp(static_cast<int>(s), 0, 8);
  return static_cast<Sfx>(static_cast<int>(Sfx::DeathFire) + i);
}

// Before Install this hands out a fallback that is given no Audio, so callers need no null test.
// It still gets the World, which Pitch draws its random numbers from.
Sounds& Sounds::Of(World& world) {
  if (Sounds* s = world.FindService<Sounds>()) return *s;
  Sounds& silent = world.Persistent<Holder>().sounds;
  silent._world = &world;
  return silent;
}

// Only queues the work; no clip is made until Start or Need. The jobs capture this, so the object
// must stay where it was built.
SoundSynthesis::SoundSynthesis() {
  // The longest (the music) first, so no worker is left with one at the end.
  for (int i = 0; i < static_cast<int>(Theme::Count); ++i)
    _musicJob[static_cast<size_t>(i)] = Add([this, i] {
      _music[static_cast<size_t>(i)] = Share(synth::MusicLoop(MusicOf(static_cast<Theme>(i))));
    });
  for (int i = 0; i < 9; ++i)
    _breathJob[static_cast<size_t>(i)] = Add([this, i] {
      _breath[static_cast<size_t>(i)] = Share(synth::Hiss(Breath(static_cast<Skills>(i))));
    });
  // This job's index is not kept, because no accessor waits for a single standard clip; NeedAll
  // covers it.
  Add([this] { _standard = synth::StandardClips(); });
  // Queues one effect and notes its job index under its id, which is what clip() waits on. A new
  // Sfx therefore needs a line below.
  auto sfx = [this](Sfx id, auto make) {
    const auto i = static_cast<size_t>(id);
    _sfxJob[i] = Add([this, i, make] { _sfx[i] = Share(make()); });
  };
  sfx(Sfx::Whoosh, [] { return synth::Whoosh("whoosh", 0.9f, 2); });
  sfx(Sfx::CrateCrack, [] { return synth::Crack("crate_crack", 0.35f, 31); });
  sfx(Sfx::Fuse, [] {
    HissDesc fuse;
    fuse.name = "fuse", fuse.seconds = 1.f, fuse.lowHz = 3000, fuse.highHz = 9000, fuse.crackle = 1.f, fuse.level = 0.4f,
    fuse.seed = 32;
    return synth::Hiss(fuse);
  });
  sfx(Sfx::Boom, [] { return synth::Boom("boom", 1.6f, 5); });
  sfx(Sfx::IceShatter, [] { return synth::Shatter("ice_shatter", 0.9f, 4); });
  sfx(Sfx::CageBurst, [] { return synth::Crack("cage_burst", 0.5f, 33); });
  sfx(Sfx::Chirp, [] {
    ToneDesc chirp = ToneOf("chirp", 0.22f, 1800, 3400, Wave::Sine, 6.f);
    chirp.vibratoHz = 30, chirp.vibratoDepth = 0.06f;
    return synth::Tone(chirp);
  });
  sfx(Sfx::Chime, [] { return synth::Chime("chime", 1.2f); });
  sfx(Sfx::Click, [] { return synth::Tone(ToneOf("click", 0.04f, 1400, 900, Wave::Triangle, 90.f, 0.2f, 0.5f)); });
  sfx(Sfx::RewardFill, [] { return synth::Tone(ToneOf("reward_fill", 0.7f, 440, 1320, Wave::Triangle, 1.5f, 0.f, 0.45f)); });
  sfx(Sfx::Coin, [] { return synth::CoinTick("coin", 0.12f); });
  sfx(Sfx::EggCrack, [] { return synth::Crack("egg_crack", 0.4f, 34); });
  sfx(Sfx::Hurt, [] { return synth::Tone(ToneOf("hurt", 0.25f, 320, 180, Wave::Saw, 9.f, 0.4f, 0.55f)); });
  sfx(Sfx::SwordBlow, [] {
    ToneDesc blow = ToneOf("sword_blow", 0.35f, 1250, 1180, Wave::Square, 14.f, 0.5f, 0.5f);
    blow.seed = 35;
    return synth::Tone(blow);
  });
  sfx(Sfx::ArrowRelease, [] { return synth::Tone(ToneOf("arrow_release", 0.18f, 220, 160, Wave::Triangle, 22.f, 0.3f, 0.5f)); });
  sfx(Sfx::ArrowImpact, [] { return synth::Crack("arrow_impact", 0.15f, 36); });
  sfx(Sfx::DeathFire, [] { return synth::Tone(ToneOf("death_fire", 0.6f, 500, 140, Wave::Saw, 4.f, 0.7f, 0.6f)); });
  sfx(Sfx::DeathAcid, [] { return synth::Tone(ToneOf("death_acid", 0.7f, 3000, 1500, Wave::Sine, 3.f, 0.9f, 0.5f)); });
  sfx(Sfx::DeathIce, [] { return synth::Shatter("death_ice", 0.7f, 37); });
  sfx(Sfx::DeathElectric, [] { return synth::Tone(ToneOf("death_electric", 0.5f, 90, 60, Wave::Square, 5.f, 0.3f, 0.5f)); });
  sfx(Sfx::DeathTeeth, [] { return synth::Crack("death_teeth", 0.3f, 38); });
  sfx(Sfx::DeathStone, [] { return synth::Boom("death_stone", 0.8f, 39); });
  sfx(Sfx::DeathMagic, [] { return synth::Tone(ToneOf("death_magic", 0.6f, 660, 1980, Wave::Sine, 4.f, 0.f, 0.5f)); });
  sfx(Sfx::DeathLaser, [] { return synth::Tone(ToneOf("death_laser", 0.35f, 2400, 300, Wave::Saw, 6.f, 0.f, 0.45f)); });
  sfx(Sfx::DeathSonic, [] {
    ToneDesc sonic = ToneOf("death_sonic", 0.6f, 120, 80, Wave::Sine, 3.f, 0.2f, 0.6f);
    sonic.vibratoHz = 12, sonic.vibratoDepth = 0.3f;
    return synth::Tone(sonic);
  });
  // Comes after the last Add, since the array is sized by the job count and cannot grow. Relaxed
  // stores are enough because no worker runs yet.
  _state = std::make_unique<std::atomic<uint8_t>[]>(_jobs.size());
  for (size_t j = 0; j < _jobs.size(); ++j) _state[j].store(kWaiting, std::memory_order_relaxed);
}

// Workers look at the flag between jobs, so a clip under way is finished before its thread joins.
// The join must come before the members go, as the workers use them.
SoundSynthesis::~SoundSynthesis() {
  _stop.store(true, std::memory_order_relaxed);
  for (std::thread& t : _threads) t.join();
}

size_t SoundSynthesis::Add(Job job) {
  _jobs.push_back(std::move(job));
  return _jobs.size() - 1;
}

void SoundSynthesis::Start() {
  if (std::exchange(_started, true)) return;
  // hardware_concurrency may answer 0, which becomes one worker; a 16-thread machine gets four.
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  try {
    for (unsigned i = 0; i < workers; ++i) _threads.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // No thread to be had: each clip is made when it is first asked for.
  }
}

// The exchange succeeds for one thread alone. The others get false, whether the job is still being
// made or is already finished.
bool SoundSynthesis::Claim(size_t job) {
  uint8_t waiting = kWaiting;
  return _state[job].compare_exchange_strong(waiting, kMaking, std::memory_order_acq_rel);
}

// Call only after a successful Claim. The release store publishes the clip the job has written and
// pairs with the acquire load in Need, so it must follow the job; the notify then wakes threads
// sleeping there.
void SoundSynthesis::Make(size_t job) {
  _jobs[job]();
  _state[job].store(kMade, std::memory_order_release);
  _state[job].notify_all();
  _made.fetch_add(1, std::memory_order_acq_rel);
}

void SoundSynthesis::Work() {
  for (size_t j = 0; j < _jobs.size() && !_stop.load(std::memory_order_relaxed); ++j)
    if (Claim(j)) Make(j);
}

// An unclaimed job is made right here on the calling thread; otherwise the caller sleeps until it
// is made. Passing the state just read to wait means a change between load and wait isn't missed:
// wait then returns at once.
void SoundSynthesis::Need(size_t job) {
  if (Claim(job)) return Make(job);
  for (uint8_t s; (s = _state[job].load(std::memory_order_acquire)) != kMade;) _state[job].wait(s, std::memory_order_acquire);
}

void SoundSynthesis::NeedAll() {
  for (size_t j = 0; j < _jobs.size(); ++j) Need(j);
}

// With a synthesis passed in, this returns without waiting for it, and that object must live until
// its clips are taken or this Sounds is destroyed. With none, it makes every clip before
// returning. Without an Audio service the result stays silent and no clip is made.
Sounds& Sounds::Install(World& world, SoundSynthesis* coming) {
  if (Sounds* existing = world.FindService<Sounds>()) return *existing;
  Sounds& s = world.AddService(std::make_unique<Sounds>());
  world.AddSystem(s);
  s._world = &world;
  s._audio = world.FindService<Audio>();
  if (!s._audio) return s;
  s.ApplyBuses();
  if (!coming) {
    SoundSynthesis own;
    own.Start();
    // Points at a local only briefly: TakeClips clears _coming before own goes out of scope.
    s._coming = &own;
    s.TakeClips();
    return s;
  }
  s._coming = coming;
  s._audio->SetClipsToCome([&s] { s.TakeClips(); });
  if (coming->done()) s.TakeClips();
  return s;
}

// A callback still set would refer to this destroyed object. _coming is set only when there is an
// Audio, so _audio needs no test, but the Audio must still be alive here.
Sounds::~Sounds() {
  if (_coming) _audio->SetClipsToCome(nullptr);
}

void Sounds::TakeClips() {
  // Audio's callback, the end of a frame and Install can all lead here; the exchange lets the
  // first call do the work and turns later ones into no-ops.
  SoundSynthesis* clips = std::exchange(_coming, nullptr);
  if (!clips) return;
  _audio->SetClipsToCome(nullptr);
  clips->NeedAll();  // the waiting thread lends a hand
  // Copies of the shared pointers, so the clips outlive the synthesis. Those Await fetched earlier
  // are replaced by the same pointers.
  _sfx = clips->_sfx;
  _breath = clips->_breath;
  _music = clips->_music;
  // The engine's standard set too (the game's Audio leaves it to this).
  for (const auto& c : clips->_standard)
    if (!_audio->HasClip(c->name)) _audio->AddClip(c);
  for (const auto& c : _sfx) _audio->AddClip(c);
  for (const auto& c : _breath) _audio->AddClip(c);
  for (const auto& c : _music) _audio->AddClip(c);
}

// Waits for one clip's job and leaves the rest to run on, then keeps the pointer so that the next
// request skips the wait.
template <size_t N>
const std::shared_ptr<const AudioClip>& Sounds::Await(std::array<std::shared_ptr<const AudioClip>, N>& mine,
                                                      const std::array<std::shared_ptr<const AudioClip>, N>& made,
                                                      const std::array<size_t, N>& job, size_t i) const {
  if (_coming && !mine[i]) {
    _coming->Need(job[i]);
    mine[i] = made[i];
  }
  return mine[i];
}

const std::shared_ptr<const AudioClip>& Sounds::clip(Sfx s) const {
  // The test has to come first, as the arguments to Await read through _coming.
  return _coming ? Await(_sfx, _coming->_sfx, _coming->_sfxJob, static_cast<size_t>(s)) : _sfx[static_cast<size_t>(s)];
}

const std::shared_ptr<const AudioClip>& Sounds::breathClip(Skills s) const {
  return _coming ? Await(_breath, _coming->_breath, _coming->_breathJob, static_cast<size_t>(s))
                 : _breath[static_cast<size_t>(s)];
}

const std::shared_ptr<const AudioClip>& Sounds::musicClip(Theme t) const {
  return _coming ? Await(_music, _coming->_music, _coming->_musicJob, static_cast<size_t>(t))
                 : _music[static_cast<size_t>(t)];
}

float Sounds::Pitch(bool vary) { return vary && _world ? _world->random().Range(0.9f, 1.1f) : 1.f; }

VoiceId Sounds::Play(Sfx s, float volume, bool vary) {
  // Drawn before the audio test, so the World's random sequence advances equally with and without
  // sound.
  float pitch = Pitch(vary);
  if (!_audio) return {};
  PlayDesc d;
  d.volume = volume, d.pitch = pitch, d.bus = kSfxBus;
  return _audio->Play(clip(s), d);
}

VoiceId Sounds::PlayAt(Sfx s, Vec3 where, float volume, bool vary) {
  float pitch = Pitch(vary);
  if (!_audio) return {};
  PlayDesc d;
  d.volume = volume, d.pitch = pitch, d.bus = kSfxBus;
  return _audio->PlayAt(clip(s), where, d);
}

// The voice loops until the caller stops it with the returned id. It is also noted in the first
// slot whose voice has ended, which is how UpdateDucking knows of it; with all slots busy it still
// plays but doesn't hold the music down.
VoiceId Sounds::StartBreath(Skills skill) {
  float pitch = Pitch(true);
  if (!_audio) return {};
  PlayDesc d;
  d.volume = 0.8f, d.pitch = pitch, d.loop = true, d.bus = kSfxBus;
  VoiceId v = _audio->Play(breathClip(skill), d);
  for (VoiceId& slot : _breaths)
    if (!_audio->IsPlaying(slot)) {
      slot = v;
      break;
    }
  return v;
}

void Sounds::Stop(VoiceId voice) {
  if (_audio) _audio->Stop(voice);
}

bool Sounds::IsPlaying(VoiceId voice) const { return _audio && _audio->IsPlaying(voice); }

void Sounds::PlayMusic(Theme theme) {
  if (!_audio) return;
  // Asking for the theme already playing leaves it running instead of starting it over.
  if (_audio->IsPlaying(_musicVoice) && theme == _theme) return;
  _audio->Stop(_musicVoice);
  _theme = theme;
  PlayDesc d;
  // Starts at the current duck level, so a theme that begins during a breath doesn't come in at
  // full volume.
  d.volume = kMusicVolume * _duck, d.loop = true, d.bus = kMusicBus;
  _musicVoice = _audio->Play(musicClip(theme), d);
}

void Sounds::StopMusic() {
  if (_audio) _audio->Stop(_musicVoice);
  _musicVoice = {};
}

void Sounds::OnEndOfFrame(World& world) {
  if (_coming && _coming->done()) TakeClips();
  // Unscaled time keeps the fade at its pace when game time is slowed or stopped.
  UpdateDucking(world.time().unscaledDeltaTime);
}

void Sounds::UpdateDucking(double dt) {
  if (!_audio) return;
  bool held = std::any_of(_breaths.begin(), _breaths.end(), [&](VoiceId v) { return _audio->IsPlaying(v); });
  // Down fast (the breath should own the ear at once), up slowly.
  float target = held ? kDuckedLevel : 1.f;
  // Level change per second: at 60 frames a second a step is 0.1 down or 0.02 up. The min and max
  // below stop it exactly at the target.
  float rate = held ? 6.f : 1.2f;
  float step = static_cast<float>(std::max(dt, 0.0)) * rate;
  _duck = _duck < target ? std::min(target, _duck + step) : std::max(target, _duck - step);
  _audio->SetVolume(_musicVoice, kMusicVolume * _duck);
}

void Sounds::SetSfxEnabled(bool on) {
  _sfxOn = on;
  ApplyBuses();
}

void Sounds::SetMusicEnabled(bool on) {
  _musicOn = on;
  ApplyBuses();
}

// Kept apart from the player's switch, so that ending a hold can't turn on music the player has
// turned off.
void Sounds::SetMusicHeld(bool held) {
  _musicHeld = held;
  ApplyBuses();
}

// Silences by bus volume and stops no voice, so nothing has to be started again when a switch goes
// back on. Without Audio the flags are still kept.
void Sounds::ApplyBuses() {
  if (!_audio) return;
  _audio->SetBusVolume(kSfxBus, _sfxOn ? 1.f : 0.f);
  _audio->SetBusVolume(kMusicBus, _musicOn && !_musicHeld ? 1.f : 0.f);
}

}  // namespace wyrm::game
