-- The script of level 2, carried into the scene by the level's marker
-- object (Data\Meshes\level2.rdf) as the level starts: the level's music,
-- its banner, and a warning when the marker leaves the view's range (the
-- heavier formations are about to come).
while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    local params = { GetCurrentParams(globalObject) }
    if command == "add_object" and params[1] then
      -- The level's tree keeps the marker: the reference goes back at once.
      Release(StringToPointer(params[1]))
      PlayMusic("level2.ogg")
      SendCommandByName("hud", "message", "LEVEL 2,3")
    elseif command == "delete_object" then
      SendCommandByName("hud", "message", "INCOMING,2")
    end
  end
  Update()
end
