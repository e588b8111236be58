-- The demo race (categories "main" and "level"). Whatever runs the race
-- starts this script; it sets up the profile and the player's car, the race
-- display and the race menu, loads the track "level1" for a race of two
-- laps, counts down with the cars held, then lets them go and keeps the lap
-- clock running. The race rules decide a finish themselves (they tell
-- "game_interface" and "jeep"); this script answers the other ends of a
-- race: "defeat", "level_failed" (the level's time ran out) and
-- "player_dead". "leave_race" (from whatever runs the race, when the player
-- leaves it) ends the race: the level goes, both screens are put away and
-- given back, and the script ends.
local TRACK = "level1"
local CAR = "zil_130_"
local ROUNDS = 2
local COUNTDOWN = 3 -- seconds

local over = false
local leaving = false

local function Tell(command, params)
  SendCommandByName("game_interface", command, params or "")
end

-- The race is lost: the clock stops, the cars are held and the truck's
-- driving ends.
local function Lose()
  if over then return end
  over = true
  SetUpdateTime(false)
  LockPlayers(true)
  Tell("show_message", "lost!")
  SendCommandByName("jeep", "game_over", "")
end

local function Answer()
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    if command == "defeat" or command == "level_failed" or command == "player_dead" then
      Lose()
    elseif command == "leave_race" then
      leaving = true
    end
  end
end

-- Waits that many seconds of frames, answering what comes meanwhile.
local function Wait(seconds)
  while seconds > 0 and not leaving do
    Update()
    Answer()
    seconds = seconds - GetDeltaTime()
  end
end

InitPlayer()
SetProfileName("Driver")
SetPlayerName(CAR)
SetNumRounds(ROUNDS)

-- The menu's screen starts "gamemenu", the display's "game_interface";
-- "gamemenu" keeps the display's weapons, so it is told which screen that
-- is before the race asks it for anything.
local menu = CreateInterface("gamemenu", 1)
SilentActivateInterface(menu)
local display = CreateInterface("race", 0)
SilentActivateInterface(display)
SendCommandByName("gamemenu", "race_display", PointerToString(display))

InitLevel(TRACK, false)
StartLevel()
-- The chase camera opens with the truck's own lens (its description).
SetFOV(GetFov1())
-- Any place on the podium finishes the race.
SetPlaceToFinish(2)
LockPlayers(true)
PlayMusicNoLoop("race.ogg")

for second = COUNTDOWN, 1, -1 do
  if leaving then break end
  Tell("show_message", tostring(second))
  PlaySpecialSound("countdown")
  Wait(1)
end

if not over and not leaving then
  LockPlayers(false)
  SetUpdateTime(true)
  SetLevelStarted(true)
  Tell("show_message", "go!")
  PlaySpecialSound("start")
end

while not leaving do
  Update()
  Answer()
end

-- Each screen's own script gives back its screen's reference when it hears
-- "delete_object"; these are the two this script was handed.
StopLevel()
DeleteLevel()
DeactivateInterface(menu)
DeactivateInterface(display)
Release(menu)
Release(display)
