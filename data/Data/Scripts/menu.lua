-- The script of the menu screens "title", "gameover" and "topten" (the first
-- line of their layouts Data\Interface\<screen><width>.int names it). A
-- screen's activation sends it "add_object" with the screen, which it then
-- draws every frame until "delete_object" takes it away again. A click on a
-- button reaches it as "button" with the button's name, which it passes on
-- to "main" as "menu"; "main" decides what the click does.
-- The reference that "add_object" comes with is what keeps a screen alive
-- while it is up ("main" lets go of its own when it shows the screen); it
-- goes back with "delete_object".
local screens = {}

while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    local params = { GetCurrentParams(globalObject) }
    if command == "add_object" and params[1] then
      screens[params[1]] = StringToPointer(params[1])
    elseif command == "delete_object" and params[1] then
      Release(StringToPointer(params[1]))
      screens[params[1]] = nil
    elseif command == "button" and params[1] then
      PlaySpecialSound("click")
      SendCommandByName("main", "menu", params[1])
    end
  end
  for _, screen in pairs(screens) do UpdateInterface(screen) end
  Update()
end
