-- The heads-up display's script (named by Data\Interface\hud<width>.int).
-- It draws the display every frame while it is up, brings lives, weapon,
-- armor and score up to date on "update_game_interface" (sent by the score
-- functions, the player's script and "main"), and shows "message" with a
-- text and, optionally, the seconds it stays (none: until the next one).
local screen = nil
local message = ""
local messageTime = 0

local function ShowMessage()
  if screen then SetText(screen, "message", message) end
end

while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    local params = { GetCurrentParams(globalObject) }
    if command == "add_object" and params[1] then
      -- The reference that comes with it keeps the display alive while it
      -- is up; it goes back with "delete_object".
      screen = StringToPointer(params[1])
      UpdateGameInterface(screen)
      ShowMessage()
    elseif command == "delete_object" and params[1] then
      Release(StringToPointer(params[1]))
      screen = nil
      message = ""
      messageTime = 0
    elseif command == "update_game_interface" then
      if screen then UpdateGameInterface(screen) end
    elseif command == "message" then
      message = params[1] or ""
      messageTime = tonumber(params[2] or "") or 0
      ShowMessage()
    end
  end
  if messageTime > 0 then
    messageTime = messageTime - GetDeltaTime()
    if messageTime <= 0 then
      message = ""
      ShowMessage()
    end
  end
  if screen then UpdateInterface(screen) end
  Update()
end
