-- The launcher's main script. The launcher loads its scripts while the
-- dialog is prepared but starts none of them; the racing game, reached from
-- the scripts, starts this one. Until then it reads the commands the engine
-- sends it ("key_action", "release_all", ...), oldest first, and waits for
-- the next frame. A script host without the engine's functions (a bare test
-- host) leaves it only waiting.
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
