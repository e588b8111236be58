-- The second opponent (tvr2_enemy.rdf names this script): a careful driver
-- on the inside of the road that looks far ahead, lifts off gently and
-- takes the bends slow.
-- Its racer comes with "add_object" (the address as a decimal number,
-- turned back into the racer with StringToPointer).
local AIM = 1            -- path points beyond the nearest that it steers at
local LOOK = 4           -- and that it judges the bend by
local LOCK = 0.6
local TOP, BEND = 27, 13 -- the speeds it keeps on the straight and in a bend
local LANE = 4.5         -- units left of the road's middle

local racer = nil

-- The turn from the nose (dx, dy) at (x, y) to the path point k ahead,
-- `lane` units left across the road, positive to the left (the fourth value
-- of GetClosestLineCenter points right across it); 0 off the road.
local function Turn(x, y, dx, dy, k, lane)
  local ax, ay, _, across = GetClosestLineCenter(x, y, 0, k)
  if not ax then return 0 end
  ax, ay = ax - lane * math.cos(across), ay - lane * math.sin(across)
  return math.atan2(dx * (ay - y) - dy * (ax - x), dx * (ax - x) + dy * (ay - y))
end

-- Throttle and steering for the racer where it is.
local function Controls()
  local x, y = GetPosition(racer)
  local dx, dy = GetPlayerDirectionAI(racer)
  local wanted = TOP - (TOP - BEND) * math.min(1, math.abs(Turn(x, y, dx, dy, LOOK, 0)) / 0.5)
  -- Proportional: the further above the speed it wants, the harder it brakes.
  local throttle = math.max(-1, math.min(1, (wanted - GetPlayerSpeedAI(racer)) / 3))
  return throttle, math.max(-LOCK, math.min(LOCK, -1.2 * Turn(x, y, dx, dy, AIM, LANE)))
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
  if racer then SetCarParams(racer, Controls()) end
  Update()
end
