-- The script of level 1, carried into the scene by the level's marker
-- object (Data\Meshes\level1.rdf) as the level starts: the level's music
-- and its banner on the heads-up display.
while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    local params = { GetCurrentParams(globalObject) }
    if command == "add_object" and params[1] then
      -- The level's tree keeps the marker: the reference goes back at once.
      Release(StringToPointer(params[1]))
      PlayMusic("level1.ogg")
      SendCommandByName("hud", "message", "LEVEL 1,3")
    end
  end
  Update()
end
