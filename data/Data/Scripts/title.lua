-- The title screen's script, named on the first line of the layouts
-- Data\Interface\title<width>.int. The screen starts it when it is
-- activated and sends it "add_object" with the screen itself, then "button"
-- with the name of each clicked button: "start" closes the title screen and
-- tells "main" to begin, "exit" ends the game. Each activation gives the
-- script a reference to the screen, which it gives back when the screen
-- leaves the scene ("delete_object").
local screen = nil
while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    local params = { GetCurrentParams(globalObject) }
    if command == "add_object" then
      screen = StringToPointer(params[1])
    elseif command == "delete_object" then
      Release(StringToPointer(params[1]))
      screen = nil
    elseif command == "button" and params[1] == "start" then
      if screen then DeactivateObject(screen) end
      SendCommandByName("main", "start_game", "")
    elseif command == "button" and params[1] == "exit" then
      KillAllTasks()
    end
  end
  Update()
end
