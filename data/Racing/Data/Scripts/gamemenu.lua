-- The race menu's screen (gamemenu1024.int names this script). It gives
-- back its own screen's reference ("add_object" brings it) when the screen
-- is put away ("delete_object"). Besides that it keeps the race display's
-- weapons and
-- equipment: "main" says which screen the display is ("race_display" with
-- its address), and the race asks for the display to be set up when a race
-- starts ("init_game_interface") and brought up to date after a weapon, a
-- shot, a pick-up or a hit changed something ("update_game_interface").
local display = nil

while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    local params = { GetCurrentParams(globalObject) }
    if command == "race_display" then
      display = StringToPointer(params[1])
    elseif command == "delete_object" then
      Release(StringToPointer(params[1]))
      display = nil
    elseif command == "init_game_interface" and display then
      InitGameInterface(display)
      UpdateGameInterface(display)
    elseif command == "update_game_interface" and display then
      UpdateGameInterface(display)
    end
  end
  Update()
end
