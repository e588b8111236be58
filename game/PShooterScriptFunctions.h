// The shooter's script functions: through them the game's scripts fire
// weapons, spawn particle bursts, read the enemy database, run the level,
// keep the player's lives and score, keep the top-ten table, play sounds and
// drive the heads-up display. The game registers the table after the
// engine's tables, so a name in both is the shooter's.
//
//   Shot(weapon, object, ox, oy, oz, dx, dy, dz)
//                         fires the weapon from the object's point (ox, oy,
//                         oz) towards (ox+dx, oy+dy, oz+dz), both taken
//                         through the object's world matrix; the shot starts
//                         in the plane z = 0 and flies along the planar,
//                         normalised direction (0, 0, 0 for a vertical aim)
//   GetEnemyData(name)    the enemy's six values in file order; an unknown
//                         name gets a record of zeros and empty texts
//   StopScript(script)    the script ends in the kernel's next pass
//   KillEnemy(object)     the level lets go of a flying enemy
//   CrossPlayerRay(ox, oy, oz, dx, dy, dz)
//                         hit, x, y, z: the segment against the flying enemies
//                         and the scenery; on a hit the offset from the
//                         origin to the nearest hit, else the unit direction
//                         (false and 0, 0, 0 for a zero direction)
//   Shleyf(kind, lifetime, size, object)
//                         one trail particle at the object
//   RotateToPlayer(object, rate, dt, fallback)
//                         turns the object's nose (0, -1, 0) towards the
//                         player by at most rate * dt; the heading before the
//                         turn, or fallback without an object
//   TakeBonus(x, y, z), HideTitle()
//                         bursts of 20 "rocket2" and 70 "rocket" particles
//   ClearTimer()          the frame's time step becomes 0
//   SetActions(on)        keys produce action commands or not; the frame's
//                         time step becomes 0
//   PlaySpecialSound3D(name, x, y, z), PlaySpecialSound(name)
//                         plays the named sound once from its start
//   UpdateGameInterface(screen)
//                         lives, weapon, armor and score onto the HUD screen
//   UpdateInterface(screen)
//                         queues the screen (and its light) for this frame
//   SetWeaponUpgrade(n), SetArmor(x)
//   CreateInterface(name), CreateStarField(xMin, xMax, yMin, yMax, count)
//                         new objects that the script owns (Release them)
//   ActivateInterface(screen), DeactivateInterface(screen)
//   SetDefaultCamera()    the menus' camera in render layer 9
//   InitLevel(name), StartLevel(), StopLevel()
//   AddLife(), GetPlayerLife(), SetScore(n), AddScore(n), GetScore()
//                         SetScore and AddScore send "update_game_interface"
//                         to the scripts of the category "interface"
//   SetLastLevel(n), GetLastLevel(), GetScorePos(score), GetTScore(i),
//   SetTScore(i, name, score), MoveScores(pos)
//                         the saved game data; entries outside 0..9 are
//                         refused ("" and 0 for GetTScore)
//   SetText(screen, name, text)
//                         lays the text out into the screen's text of that name
//
// Arguments: only the weapon, enemy, sound and Shleyf's arguments are
// required (a wrong kind is a script error); other numbers read as 0, and a
// missing name makes the call do nothing. An object argument that is no
// userdata is no object, and the call does nothing; a userdata that is no
// live object of the needed kind ends the calling script with a script
// error.
#pragma once

#include "engine/script/PScriptHost.h"

extern const SPScriptFunction g_ShooterScriptFunctions[];
