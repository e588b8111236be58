-- The second opponent (tvr2_enemy.rdf names this script): a careful driver
-- that looks far down the road and lifts off the throttle the more the road
-- turns away from its nose. Its racer comes with "add_object" (the address
-- as a decimal number, turned back into the racer with StringToPointer).
local LOOK = 5           -- path points beyond the nearest that it aims at
local EASE = 0.8         -- throttle given up per radian of turn ahead
local SLOWEST = 0.45
local LOCK = 0.6

local racer = nil

-- Throttle and steering toward the road ahead of (x, y) for a nose (dx, dy).
local function Controls(x, y, dx, dy)
  local ax, ay = GetClosestLineCenter(x, y, 0, LOOK)
  if not ax then return SLOWEST, 0 end
  local tx, ty = ax - x, ay - y
  local turn = math.atan2(dx * ty - dy * tx, dx * tx + dy * ty)
  local throttle = math.max(SLOWEST, 1 - EASE * math.abs(turn))
  return throttle, math.max(-LOCK, math.min(LOCK, -turn))
end

while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    if command == "add_object" then
      racer = StringToPointer(GetCurrentParams(globalObject))
    elseif command == "delete_object" then
      racer = nil
    end
  end
  if racer then
    local x, y = GetPosition(racer)
    local dx, dy = GetPlayerDirectionAI(racer)
    SetCarParams(racer, Controls(x, y, dx, dy))
  end
  Update()
end
