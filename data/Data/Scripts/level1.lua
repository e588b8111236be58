-- The script of level 1, carried into the scene by the level's marker
-- object (Data\Meshes\level1.rdf) as the level starts: the level's music
-- and its banner on the heads-up display.
while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    local params = { GetCurrentParams(globalObject) }
    if command == "add_object" then
      PlayMusic("level1.ogg")
      SendCommandByName("hud", "message", "LEVEL 1,3")
    elseif command == "delete_object" and params[1] then
      Release(StringToPointer(params[1]))
    end
  end
  Update()
end
