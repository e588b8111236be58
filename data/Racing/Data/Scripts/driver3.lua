-- The third opponent (tvr3_enemy.rdf names this script): it follows the
-- road's middle and burns its nitro wherever the road runs straight ahead.
-- Its racer comes with "add_object" (the address as a decimal number, which
-- StringToPointer turns back into the racer).
local AIM = 2            -- path points beyond the nearest
local STRAIGHT = 0.08    -- radians off the nose that still count as straight
local LOCK = 0.6

local racer = nil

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
    local ax, ay = GetClosestLineCenter(x, y, 0, AIM)
    local turn = 0
    if ax then
      turn = math.atan2(dx * (ay - y) - dy * (ax - x), dx * (ax - x) + dy * (ay - y))
    end
    SetCarParams(racer, 1, math.max(-LOCK, math.min(LOCK, -1.2 * turn)))
    PlayerNitroAI(racer, math.abs(turn) < STRAIGHT and 1 or 0)
  end
  Update()
end
