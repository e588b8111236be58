-- The player's truck (zil_130_.rdf names this script). The level adds the
-- racer to the scene ("add_object" with its address), the car's description
-- hands over its steering angle ("set_car_params", "set_car_params2"), and
-- the keys come as "key_action" (category "action_listener"): "forward" and
-- "back" give the throttle, "left" and "right" steer, and while neither is
-- held a steering aid turns the truck toward the middle of the road a few
-- path points ahead. "fire" throws the arc: it grows from the truck's nose
-- and, when it strikes a racer, the racer takes the damage. "game_over"
-- (the race is decided) ends the driving.
local AHEAD = 2          -- path points beyond the nearest that the aid aims at
local AID = 1.2          -- steering per radian between the nose and the aim
local ARC_REACH = 2      -- the arc's head moves this many units per unit grown
local ARC_DAMAGE = 25

local racer = nil
local held = {}
local steerAngle = 0.6 -- radians at full lock, from the description
local over = false
local arc = nil

-- The angle from the direction (dx, dy) to (tx, ty), positive to the left.
local function AngleTo(dx, dy, tx, ty)
  return math.atan2(dx * ty - dy * tx, dx * tx + dy * ty)
end

-- A positive steering turns the car to its right.
local function Steering()
  if held.left then return -steerAngle end
  if held.right then return steerAngle end
  local x, y = GetPlayerPosition()
  local ax, ay = GetClosestLineCenter(x, y, 0, AHEAD)
  if not ax then return 0 end
  local dx, dy = GetPlayerDirection()
  local turn = -AID * AngleTo(dx, dy, ax - x, ay - y)
  return math.max(-steerAngle, math.min(steerAngle, turn))
end

local function Drive()
  local throttle = 0
  if held.forward then throttle = 1 elseif held.back then throttle = -1 end
  SetCarParams(racer, throttle, Steering())
end

local function Fire()
  if arc or not racer then return end
  local x, y, z = GetPlayerPosition()
  local dx, dy = GetPlayerDirection()
  local length = math.sqrt(dx * dx + dy * dy)
  if length == 0 then return end
  dx, dy = dx / length, dy / length
  -- From beyond the truck's own nose, so that it cannot strike the truck.
  arc = StartLighting("arc", x + dx * 4, y + dy * 4, z + 0.5, dx * ARC_REACH, dy * ARC_REACH, 0)
end

-- One step of the arc: it grows, strikes or fades out.
local function GrowArc()
  if not arc then return end
  local status, struck = UpdateTrasser(arc)
  if status == 1 then return end
  if status == 0 and struck then DamagePlayer(struck, ARC_DAMAGE) end
  arc = nil
end

while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    local params = { GetCurrentParams(globalObject) }
    if command == "add_object" then
      racer = StringToPointer(params[1])
    elseif command == "delete_object" then
      racer = nil
      arc = nil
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
    if over then SetCarParams(racer, 0, 0) else Drive() end
  end
  GrowArc()
  Update()
end
