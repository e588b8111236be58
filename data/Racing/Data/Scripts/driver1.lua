-- The first opponent (tvr1_enemy.rdf names this script): flat out along the
-- middle of the road. The level adds its racer to the scene ("add_object"
-- with the racer's address as a decimal number); each frame the driver aims
-- a few path points ahead of the nearest one and steers toward it.
local AHEAD = 3      -- path points beyond the nearest that it aims at
local GRIP = 1.4     -- steering per radian between its nose and the aim
local LOCK = 0.6     -- radians at full lock

local racer = nil

local function Steer(x, y, dx, dy)
  local ax, ay = GetClosestLineCenter(x, y, 0, AHEAD)
  if not ax then return 0 end
  local tx, ty = ax - x, ay - y
  local off = math.atan2(dx * ty - dy * tx, dx * tx + dy * ty)
  -- A positive steering turns a car to its right.
  return math.max(-LOCK, math.min(LOCK, -GRIP * off))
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
    SetCarParams(racer, 1, Steer(x, y, dx, dy))
  end
  Update()
end
