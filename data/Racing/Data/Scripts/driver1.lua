-- The first opponent (tvr1_enemy.rdf names this script): it keeps a little
-- right of the road's middle and brakes late. The level adds its racer to the
-- scene ("add_object" with the racer's address as a decimal number, which
-- StringToPointer turns back into the racer). Each frame it steers toward a
-- path point a little ahead and sets its speed by how far the road turns
-- further ahead.
local AIM = 1        -- path points beyond the nearest that it steers at
local LOOK = 3       -- and that it judges the bend by
local GRIP = 1.4     -- steering per radian between its nose and the aim
local LOCK = 0.6     -- radians at full lock
local FAST, SLOW = 30, 15  -- speeds on the straight and in the tightest bend
local LANE = -1.5    -- units left of the road's middle it keeps to

local racer = nil

-- The angle from the nose (dx, dy) at (x, y) to the path point k ahead,
-- moved `lane` units left across the road, positive to the left (the
-- fourth value of GetClosestLineCenter points right across it); 0 off the
-- road.
local function Off(x, y, dx, dy, k, lane)
  local ax, ay, _, across = GetClosestLineCenter(x, y, 0, k)
  if not ax then return 0 end
  local tx, ty = ax - lane * math.cos(across) - x, ay - lane * math.sin(across) - y
  return math.atan2(dx * ty - dy * tx, dx * tx + dy * ty)
end

while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    if command == "add_object" then
      racer = StringToPointer(GetCurrentParams(globalObject))
    elseif command == "delete_object" then
      -- The reference the engine took for this script goes back with the
      -- racer.
      Release(StringToPointer(GetCurrentParams(globalObject)))
      racer = nil
    end
  end
  if racer then
    local x, y = GetPosition(racer)
    local dx, dy = GetPlayerDirectionAI(racer)
    -- A positive steering turns a car to its right.
    local steer = math.max(-LOCK, math.min(LOCK, -GRIP * Off(x, y, dx, dy, AIM, LANE)))
    local bend = math.min(1, math.abs(Off(x, y, dx, dy, LOOK, 0)) / 0.6)
    local safe = FAST - (FAST - SLOW) * bend
    local speed = GetPlayerSpeedAI(racer)
    local throttle = 1
    if speed > safe + 2 then throttle = -1 elseif speed > safe then throttle = 0 end
    SetCarParams(racer, throttle, steer)
  end
  Update()
end
