-- The game's main script: it stays alive from frame to frame and reads the
-- commands the engine sends it ("key_action", "move", "release_all", ...),
-- oldest first, before it waits for the next frame. A script host without
-- the engine's functions (a bare test host) leaves it only waiting.
if not SetNextCommand then
  while true do Update() end
end

while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    local params = { GetCurrentParams(globalObject) }
  end
  Update()
end
