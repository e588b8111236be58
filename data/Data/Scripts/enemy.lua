-- Every enemy of the demo (the ".rdf" files of drones, fighters, bombers
-- and turrets name this script). An enemy reaches it with "add_object" when
-- its formation starts flying or its part of the level comes into range,
-- and leaves with "delete_object"; "shot" reports a hit on it. Its kind is
-- the name of its root object, and the kind's record of Data\enemies.dat
-- (GetEnemyData) says how it fights:
--   seconds between shots; mesh; hit points; weapon; explosion; score
-- A turret (it flies no path) turns towards the player by itself.
local KINDS = { "drone", "fighter", "bomber", "turret" }
local TURRET_TURN = 2.0   -- radians a second

local enemies = {}        -- by the object's address text

local function KindOf(object)
  for _, kind in ipairs(KINDS) do
    if GetChildObject(object, kind) == object then return kind end
  end
  return KINDS[1]
end

local function Arrive(key)
  local object = StringToPointer(key)
  -- Its path or the level's tree keeps it while it is in the scene, and
  -- "delete_object" comes before it can go: the reference goes back at once.
  Release(object)
  local kind = KindOf(object)
  local delay, _, hitPoints, weapon, explosion, score = GetEnemyData(kind)
  enemies[key] = {
    object = object,
    kind = kind,
    delay = delay,
    hitPoints = hitPoints,
    weapon = weapon,
    explosion = explosion,
    score = score,
    -- The first shot comes a little later for each enemy of a formation.
    reload = delay * (0.5 + math.random()),
    alive = true,
  }
end

local function Kill(enemy)
  enemy.alive = false
  AddScore(enemy.score)
  Shot(enemy.explosion, enemy.object, 0, 0, 0, 0, -1, 0)
  -- An enemy on a path leaves it (and the scene: "delete_object" follows);
  -- a turret stays in the scene, unseen and untouchable, until its part of
  -- the level leaves the range.
  KillEnemy(enemy.object)
  SetVisible(enemy.object, false)
  SetCollision(enemy.object, false)
end

local function Fight(enemy, dt)
  if enemy.kind == "turret" then RotateToPlayer(enemy.object, TURRET_TURN, dt, 0) end
  if enemy.delay <= 0 or enemy.weapon == "none" then return end
  enemy.reload = enemy.reload - dt
  if enemy.reload <= 0 then
    -- The nose of every enemy is its -y.
    Shot(enemy.weapon, enemy.object, 0, -0.9, 0, 0, -1, 0)
    enemy.reload = enemy.delay * (0.8 + 0.4 * math.random())
  end
end

-- This frame's commands, the departures first: a hit reported before its
-- enemy left must not reach an enemy that may be gone.
local function ReadCommands()
  local commands = {}
  while SetNextCommand(globalObject) do
    local command = { name = GetCurrentCommand(globalObject), params = { GetCurrentParams(globalObject) } }
    if command.name == "delete_object" and command.params[1] then
      enemies[command.params[1]] = nil
    else
      table.insert(commands, command)
    end
  end
  return commands
end

while true do
  for _, command in ipairs(ReadCommands()) do
    local params = command.params
    if command.name == "add_object" and params[1] then
      Arrive(params[1])
    elseif command.name == "shot" and params[1] then
      local enemy = enemies[params[1]]
      if enemy and enemy.alive then
        enemy.hitPoints = enemy.hitPoints - (tonumber(params[3] or "") or 0)
        if enemy.hitPoints <= 0 then
          Kill(enemy)
        else
          PlaySpecialSound("hit")
        end
      end
    end
  end

  local dt = GetDeltaTime()
  if dt > 0 then
    for _, enemy in pairs(enemies) do
      if enemy.alive then Fight(enemy, dt) end
    end
  end
  Update()
end
