-- The script of the menu screens "title", "gameover" and "topten" (the first
-- line of their layouts Data\Interface\<screen><width>.int names it). A
-- screen's activation sends it "add_object" with the screen, which it then
-- draws every frame until "delete_object" takes it away again. A click on a
-- button reaches it as "button" with the button's name, which it passes on
-- to "main" as "menu"; "main" decides what the click does.
--
-- Like every demo script, it gives the reference that "add_object" comes
-- with back at once: the screen's owner keeps it alive while it is in the
-- scene, and a script holds nothing that would outlive the game's end.
local screens = {}

while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    local params = { GetCurrentParams(globalObject) }
    if command == "add_object" and params[1] then
      screens[params[1]] = StringToPointer(params[1])
      Release(screens[params[1]])
    elseif command == "delete_object" and params[1] then
      screens[params[1]] = nil
    elseif command == "button" and params[1] then
      PlaySpecialSound("click")
      SendCommandByName("main", "menu", params[1])
    end
  end
  for _, screen in pairs(screens) do UpdateInterface(screen) end
  Update()
end
