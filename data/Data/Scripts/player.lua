-- The player's ship (Data\Meshes\player.rdf names this script). The level
-- adds the ship to the scene when it starts ("add_object") and tells the
-- script each frame how far the view moved ("level_move"); the keys arrive
-- as "key_action" (category action_listener), enemy hits as "shot" and
-- bonuses touched as "bonus". The ship flies with the view; the script keeps
-- its place, since no function tells a script where an object is.
local SPEED = 8            -- units a second
local FIELD_X = 7          -- how far the ship may go from the middle
local FIELD_Y = 8
local START_Y = 6          -- below the middle of the view
local ARMOR = 5
local FIRE_DELAY = 0.14
local ROCKET_DELAY = 0.6
local CRASH_DELAY = 0.2    -- seconds between the knocks of a crash
local RESPAWN_DELAY = 1.0
local SHIELD_TIME = 2.0
local MAX_UPGRADE = 4

local ship = nil
local x, y, scroll = 0, START_Y, 0
local held = {}
local rocketWanted = false
local armor, upgrade = ARMOR, 0
local alive = false
local reload, rocketReload, crashReload = 0, 0, 0
local respawn, shield = 0, 0

local function UpdateHud()
  SendCommandByCategory("interface", "update_game_interface", "")
end

local function Place()
  -- The ship's mesh points along +y; turned half round it flies up the view.
  SetPTransformation(ship, x, y, 0, 0, 0, math.pi)
end

local function Arrive()
  x, y = 0, scroll + START_Y
  armor = ARMOR
  SetArmor(armor)
  alive = true
  shield = SHIELD_TIME
  SetVisible(ship, true)
  SetCollision(ship, true)
  Place()
  UpdateHud()
end

-- Shots in the ship's own frame: the nose is +y, 0.9 ahead of the middle.
local function FireGuns()
  local function Gun(ox, angle)
    Shot("player_shot", ship, ox, 0.9, 0, math.sin(angle), math.cos(angle), 0)
  end
  if upgrade == 0 or upgrade == 2 or upgrade >= 4 then Gun(0, 0) end
  if upgrade == 1 or upgrade >= 3 then
    Gun(-0.3, 0)
    Gun(0.3, 0)
  end
  if upgrade >= 2 then
    Gun(-0.2, -0.18)
    Gun(0.2, 0.18)
  end
end

local function Die()
  alive = false
  Shot("big_explosion", ship, 0, 0, 0, 0, 1, 0)
  SetVisible(ship, false)
  SetCollision(ship, false)
  if upgrade > 0 then
    upgrade = upgrade - 1
    SetWeaponUpgrade(upgrade)
  end
  if GetPlayerLife() then
    respawn = RESPAWN_DELAY
  else
    SendCommandByName("main", "player_dead", "")
  end
  UpdateHud()
end

local function Hurt(damage)
  if not alive or shield > 0 or damage <= 0 then return end
  armor = armor - damage
  SetArmor(math.max(armor, 0))
  PlaySpecialSound("hit")
  if armor <= 0 then Die() else UpdateHud() end
end

local function TakeBonusOf(kind, bx, by, bz)
  TakeBonus(bx, by, bz)
  PlaySpecialSound("bonus")
  if kind == "bonus_weapon" then
    upgrade = math.min(upgrade + 1, MAX_UPGRADE)
    SetWeaponUpgrade(upgrade)
  elseif kind == "bonus_armor" then
    armor = ARMOR
    SetArmor(armor)
  elseif kind == "bonus_life" then
    AddLife()
  end
  AddScore(50)
end

-- Touching an enemy or the scenery: a segment along the ship and one
-- across its wings.
local function Crashed()
  return CrossPlayerRay(x, y - 0.9, 0, 0, 1.8, 0) or CrossPlayerRay(x - 0.75, y + 0.3, 0, 1.5, 0, 0)
end

local function Fly(dt)
  local dx, dy = 0, 0
  if held.left then dx = dx - 1 end
  if held.right then dx = dx + 1 end
  if held.up then dy = dy - 1 end
  if held.down then dy = dy + 1 end
  x = math.max(-FIELD_X, math.min(FIELD_X, x + dx * SPEED * dt))
  y = math.max(scroll - FIELD_Y, math.min(scroll + FIELD_Y, y + dy * SPEED * dt))
  Place()

  reload = reload - dt
  rocketReload = rocketReload - dt
  crashReload = crashReload - dt
  if held.fire and reload <= 0 then
    FireGuns()
    reload = FIRE_DELAY
  end
  if rocketWanted and rocketReload <= 0 then
    Shot("player_rocket", ship, 0, 0.9, 0, 0, 1, 0)
    rocketReload = ROCKET_DELAY
  end
  rocketWanted = false

  if shield > 0 then
    shield = shield - dt
    -- Blinking while untouchable.
    SetVisible(ship, shield <= 0 or math.floor(shield * 10) % 2 == 0)
  elseif crashReload <= 0 and Crashed() then
    crashReload = CRASH_DELAY
    Hurt(1)
  end
end

-- This frame's commands, a departure first: a hit reported before the ship
-- left must not reach a ship that may be gone.
local function ReadCommands()
  local commands = {}
  while SetNextCommand(globalObject) do
    local command = { name = GetCurrentCommand(globalObject), params = { GetCurrentParams(globalObject) } }
    if command.name == "delete_object" then
      ship = nil
      alive = false
      respawn = 0
    else
      table.insert(commands, command)
    end
  end
  return commands
end

while true do
  for _, command in ipairs(ReadCommands()) do
    local name, params = command.name, command.params
    if name == "add_object" and params[1] then
      -- The level keeps the ship while it is in the scene, and
      -- "delete_object" comes before it can go: the reference goes back at
      -- once.
      ship = StringToPointer(params[1])
      Release(ship)
      scroll = 0
      upgrade = 0
      Arrive()
    elseif name == "level_move" then
      local step = tonumber(params[1] or "") or 0
      scroll = scroll + step
      y = y + step
    elseif name == "key_action" and params[1] then
      held[params[1]] = params[2] == "1"
      if params[1] == "rocket" and params[2] == "1" then rocketWanted = true end
    elseif name == "shot" and ship and params[1] == PointerToString(ship) then
      Hurt(tonumber(params[3] or "") or 0)
    elseif name == "bonus" and ship and alive then
      TakeBonusOf(params[1], tonumber(params[2] or "") or 0, tonumber(params[3] or "") or 0,
                  tonumber(params[4] or "") or 0)
    end
  end

  local dt = GetDeltaTime()
  if ship and dt > 0 then
    if alive then
      Fly(dt)
    elseif respawn > 0 then
      respawn = respawn - dt
      if respawn <= 0 then Arrive() end
    end
  end
  Update()
end
