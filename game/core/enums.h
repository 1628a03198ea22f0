// The shared enumerations of the game.
#pragma once

namespace wyrm::game {

/// The dragon's attacks; also the key of every per-skill map.
enum class Skills { Fire = 0, Acid = 1, Ice = 2, Electric = 3, Teeth = 4, StoneGaze = 5, Magic = 6, Laser = 7, Sonic = 8 };
inline constexpr int kSkillCount = 9;

/// How the dragon travels to a waypoint (only Fly moves it).
enum class MovementType { Walk = 0, Jump = 1, Fly = 2 };

enum class EnemyTypes { Archer = 0, Knight = 1, BigKnight = 2, BossKnight = 3 };
inline bool IsKnightKind(EnemyTypes t) { return t != EnemyTypes::Archer; }

/// Region of a leaderboard name and flag.
enum class REGION { Germanic = 0, Hispanic = 1, Anglican = 2, Hindu = 3 };

const char* SkillName(Skills s);

}  // namespace wyrm::game
