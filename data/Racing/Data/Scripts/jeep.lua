-- The player's truck (zil_130_.rdf names this script). The level adds the
-- racer to the scene ("add_object" with its address), the car's description
-- hands over its steering angle ("set_car_params", "set_car_params2"), and
-- the keys come as "key_action" (category "action_listener"): "forward" and
-- "back" give the throttle, "left" and "right" steer. While neither steering
-- key is held a driving aid takes over the wheel: it steers toward the
-- middle of the road a few path points ahead (GetClosestLineCenter) and
-- lifts the throttle before a bend too sharp for the truck's speed. "fire"
-- throws the arc: it grows from the truck's nose and, when it strikes a
-- racer, that racer takes the damage. "game_over" (the race is decided)
-- ends the driving.
local AIM = 1            -- path points beyond the nearest that the aid steers at
local LOOK = 3           -- and that it judges the bend ahead by
local AID = 1.4          -- steering per radian between the nose and the aim
local LANE = 1.5         -- units left of the road's middle the aid keeps to
local FAST, SLOW = 28, 14 -- speeds the aid allows on the straight and in the tightest bend
local ARC_REACH = 2      -- the arc's head moves this many units per unit grown
local ARC_DAMAGE = 25
local ARC_HEIGHT = 1.0   -- the truck's middle: its body stands 0.5 to 1.5 above its place

local racer = nil
local held = {}
local steerAngle = 0.6 -- radians at full lock, from the description
local over = false
local arc = nil

-- The angle from the truck's nose to the path point k ahead, moved `lane`
-- units to the left of the road's middle (the fourth value of
-- GetClosestLineCenter points right across the road), positive to the left;
-- nil off the road.
local function Off(k, lane)
  local x, y = GetPlayerPosition()
  local ax, ay, _, across = GetClosestLineCenter(x, y, 0, k)
  if not ax then return nil end
  local dx, dy = GetPlayerDirection()
  local tx = ax - lane * math.cos(across) - x
  local ty = ay - lane * math.sin(across) - y
  return math.atan2(dx * ty - dy * tx, dx * tx + dy * ty)
end

-- A positive steering turns the car to its right.
local function Steering()
  if held.left then return -steerAngle end
  if held.right then return steerAngle end
  local off = Off(AIM, LANE)
  if not off then return 0 end
  return math.max(-steerAngle, math.min(steerAngle, -AID * off))
end

-- Full throttle, unless the bend ahead wants the truck slower.
local function Throttle()
  if held.back then return -1 end
  if not held.forward then return 0 end
  local bend = math.min(1, math.abs(Off(LOOK, 0) or 0) / 0.6)
  local safe = FAST - (FAST - SLOW) * bend
  local speed = GetPlayerSpeed()
  if speed > safe + 2 then return -1 end
  if speed > safe then return 0 end
  return 1
end

local function Drive()
  SetCarParams(racer, Throttle(), Steering())
end

local function Fire()
  if arc or not racer then return end
  local x, y, z = GetPlayerPosition()
  local dx, dy = GetPlayerDirection()
  local length = math.sqrt(dx * dx + dy * dy)
  if length == 0 then return end
  dx, dy = dx / length, dy / length
  -- From beyond the truck's own nose, so that it cannot strike the truck.
  arc = StartLighting("arc", x + dx * 4, y + dy * 4, z + ARC_HEIGHT, dx * ARC_REACH, dy * ARC_REACH, 0)
end

-- The arc comes with a reference for this script; it goes back when the
-- script lets the arc go.
local function DropArc()
  if arc then Release(arc) end
  arc = nil
end

-- One step of the arc: it grows, strikes or fades out.
local function GrowArc()
  if not arc then return end
  local status, struck = UpdateTrasser(arc)
  if status == 1 then return end
  if status == 0 and struck then DamagePlayer(struck, ARC_DAMAGE) end
  DropArc()
end

while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    local params = { GetCurrentParams(globalObject) }
    if command == "add_object" then
      racer = StringToPointer(params[1])
    elseif command == "delete_object" then
      -- The reference the engine took for this script goes back with the
      -- racer; kept, it would keep the racer, its car and its sounds alive.
      Release(StringToPointer(params[1]))
      racer = nil
      DropArc()
    elseif command == "set_car_params" then
      steerAngle = tonumber(params[1]) or steerAngle
    elseif command == "key_action" then
      local down = params[2] == "1"
      held[params[1]] = down
      if params[1] == "fire" and down and not over then Fire() end
    elseif command == "game_over" then
      over = true
    end
  end
  if racer then
    -- Once the race is decided the truck rolls out, the aid still steering.
    if over then SetCarParams(racer, 0, Steering()) else Drive() end
  end
  GrowArc()
  Update()
end
