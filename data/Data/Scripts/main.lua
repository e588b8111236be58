-- The game's main script: it runs the whole game. It makes the screens
-- (title, heads-up display, game over, top ten), switches between them,
-- starts and stops the levels, and hears the keys ("key_action", category
-- action_listener), the mouse ("move", category mouse), the screens' clicks
-- ("menu", from the script "menu"), the level's end ("end_level") and the
-- player's last death ("player_dead"). docs/demo-game.md describes the game.
--
-- A script host without the engine's functions (a bare test host) leaves
-- it only waiting; one without the shooter's only reading its commands.
if not SetNextCommand then
  while true do Update() end
end
if not CreateInterface then
  while true do
    while SetNextCommand(globalObject) do end
    Update()
  end
end

-- The levels in the order they are played. The line "demoShortLevels = 1"
-- of config.cfg (read here, as the game's settings do not know it) plays
-- the short levels that the tests use instead.
local levels = { "level1.lvl", "level2.lvl" }

local function ShortLevelsWanted()
  local file = io.open("config.cfg", "r")
  if not file then return false end
  local wanted = false
  for line in file:lines() do
    local value = string.match(line, "^%s*demoShortLevels%s*=%s*(%d+)")
    if value then wanted = tonumber(value) ~= 0 end
  end
  file:close()
  return wanted
end

if ShortLevelsWanted() then levels = { "quick1.lvl", "quick2.lvl" } end

local NAME_LENGTH = 10
local CHOICES = { "start", "topten", "exit" }

-- The screens. The title is made once and kept: the material of the menu
-- screens' picture then stays in the renderer ahead of the font's, so the
-- menus' texts are drawn over their windows. The others are made when they
-- are shown and go when they are hidden: their script holds them while they
-- are up, so none outlives its use.
local title = CreateInterface("title")
local hud, gameover, topten = nil, nil, nil

local function Show(name)
  local screen = CreateInterface(name)
  ActivateInterface(screen)
  Release(screen)
  return screen
end

local function Hide(screen)
  if screen then DeactivateInterface(screen) end
  return nil
end

-- What the game is doing: "title", "play", "dying", "gameover" or "topten".
local state = ""
local level = 0        -- the level being played, 1 or 2
local paused = false
local wait = 0         -- seconds left of a pause before the next step
local choice = 1       -- the title's button chosen with the keys
local byMouse = false  -- the pointer moved since the keys last chose
local place = -1       -- the top ten's place of the score, or -1
local name = ""

local function Message(text, seconds)
  SendCommandByName("hud", "message", text .. "," .. (seconds or 0))
end

-- The menus need a camera of their own once a level has had the view.
local function MenuBackground()
  SetDefaultCamera()
end

local function Choose(index)
  choice = index
  for i, button in ipairs(CHOICES) do
    SetWindowVisible(title, "mark_" .. button, i == choice)
  end
end

local function ShowTitle()
  state = "title"
  MenuBackground()
  ActivateInterface(title)
  byMouse = false
  Choose(1)
  PlayMusic("title.ogg")
end

local function ShowTopTen()
  state = "topten"
  topten = Show("topten")
  for i = 0, 9 do
    local entryName, entryScore = GetTScore(i)
    SetText(topten, "name" .. (i + 1), entryName or "")
    SetText(topten, "score" .. (i + 1), string.format("%06d", entryScore or 0))
  end
end

local function PlayLevel(number)
  level = number
  paused = false
  InitLevel(levels[level])
  StartLevel()
  SetLastLevel(level)
  if not hud then hud = Show("hud") end
  UpdateGameInterface(hud)
  Message("")
  state = "play"
end

local function StartGame()
  DeactivateInterface(title)
  SetScore(0)
  PlayLevel(1)
end

local function ShowName()
  if place >= 0 then SetText(gameover, "name", name .. "_") end
end

local function EndGame(won)
  StopLevel()
  hud = Hide(hud)
  MenuBackground()
  gameover = Show("gameover")
  local score = GetScore()
  place = GetScorePos(score)
  name = ""
  SetText(gameover, "caption", won and "WELL DONE" or "GAME OVER")
  SetText(gameover, "score", string.format("SCORE %06d", score))
  if place >= 0 then
    SetText(gameover, "prompt", "ENTER YOUR NAME")
  else
    SetText(gameover, "prompt", "PRESS ENTER")
    SetText(gameover, "name", "")
  end
  ShowName()
  PlayMusic("gameover.ogg")
  state = "gameover"
  -- Keys pressed in the last moments of play do not skip the screen.
  wait = 1
end

local function LeaveGame()
  StopLevel()
  hud = Hide(hud)
  ShowTitle()
end

-- The game over screen's entry goes into the top ten, which then shows.
local function EnterScore()
  gameover = Hide(gameover)
  if place >= 0 then
    if name == "" then name = "PLAYER" end
    MoveScores(place)
    SetTScore(place, name, GetScore())
  end
  ShowTopTen()
end

local function BackToTitle()
  topten = Hide(topten)
  ShowTitle()
end

local function Pick(button)
  if button == "start" then
    StartGame()
  elseif button == "topten" then
    DeactivateInterface(title)
    ShowTopTen()
  elseif button == "exit" then
    KillAllTasks()
  end
end

local function OnKey(action)
  if state == "title" then
    if action == "up" then
      byMouse = false
      Choose(choice > 1 and choice - 1 or table.getn(CHOICES))
    elseif action == "down" then
      byMouse = false
      Choose(choice < table.getn(CHOICES) and choice + 1 or 1)
    elseif action == "enter" or (action == "fire" and not byMouse) then
      PlaySpecialSound("click")
      Pick(CHOICES[choice])
    elseif action == "exit" then
      KillAllTasks()
    end
  elseif state == "topten" then
    if action == "enter" or action == "exit" or (action == "fire" and not byMouse) then BackToTitle() end
  elseif state == "gameover" then
    if action == "exit" then
      gameover = Hide(gameover)
      ShowTitle()
    elseif wait > 0 then
      return
    elseif place >= 0 then
      local letter = string.match(action, "^char_(%u)$")
      if letter and string.len(name) < NAME_LENGTH then
        name = name .. letter
        ShowName()
      elseif action == "erase" and string.len(name) > 0 then
        name = string.sub(name, 1, -2)
        ShowName()
      elseif action == "enter" then
        EnterScore()
      end
    elseif action == "enter" or action == "fire" then
      EnterScore()
    end
  elseif state == "play" then
    if action == "exit" then
      LeaveGame()
    elseif action == "pause" then
      paused = not paused
      Message(paused and "PAUSE" or "")
    end
  end
end

local function OnMenu(button)
  if state == "title" then
    Pick(button)
  elseif state == "topten" and button == "back" then
    BackToTitle()
  end
end

ShowTitle()

while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    local params = { GetCurrentParams(globalObject) }
    if command == "key_action" and params[2] == "1" then
      OnKey(params[1])
    elseif command == "move" then
      byMouse = true
    elseif command == "menu" and params[1] then
      OnMenu(params[1])
    elseif command == "end_level" and state == "play" then
      if level < table.getn(levels) then
        StopLevel()
        PlayLevel(level + 1)
      else
        EndGame(true)
      end
    elseif command == "player_dead" and state == "play" then
      state = "dying"
      wait = 2
    end
  end

  if paused and state == "play" then ClearTimer() end
  if wait > 0 then
    wait = wait - GetDeltaTime()
    if wait <= 0 and state == "dying" then EndGame(false) end
  end
  Update()
end
