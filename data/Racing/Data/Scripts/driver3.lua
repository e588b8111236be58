-- The third opponent (tvr3_enemy.rdf names this script): it keeps to the
-- outside of the road, burns its nitro wherever the road runs straight ahead
-- and brakes hard before the bends. Its racer comes with "add_object" (the
-- address as a decimal number, which StringToPointer turns back into the
-- racer).
local AIM = 1            -- path points beyond the nearest that it steers at
local LOOK = 3           -- and that it judges the road ahead by
local STRAIGHT = 0.1     -- radians of turn ahead that still count as straight
local LOCK = 0.6
local FAST, SLOW = 32, 14
local LANE = -4.5        -- units left of the road's middle

local racer = nil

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
    local function Turn(k, lane)
      local ax, ay, _, across = GetClosestLineCenter(x, y, 0, k)
      if not ax then return 0 end
      -- The fourth value points right across the road; `lane` counts left.
      ax, ay = ax - lane * math.cos(across), ay - lane * math.sin(across)
      return math.atan2(dx * (ay - y) - dy * (ax - x), dx * (ax - x) + dy * (ay - y))
    end
    local ahead = math.abs(Turn(LOOK, 0))
    local safe = FAST - (FAST - SLOW) * math.min(1, ahead / 0.6)
    local throttle = GetPlayerSpeedAI(racer) > safe and -1 or 1
    SetCarParams(racer, throttle, math.max(-LOCK, math.min(LOCK, -1.3 * Turn(AIM, LANE))))
    PlayerNitroAI(racer, (ahead < STRAIGHT and throttle > 0) and 1 or 0)
  end
  Update()
end
