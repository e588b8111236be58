-- The race display (race1024.int names this script). Activating the screen
-- hands it over ("add_object" with its address, and a reference this script
-- gives back when the screen is put away: "delete_object"); every frame it
-- writes the time left, the engine's heat and the kills (UpdateTime) and
-- submits the screen for drawing (UpdateInterface). The race and the script
-- "main" send what to show in the middle for a while:
-- "show_message" (the countdown, a lap done, the last lap, the outcome),
-- "place" (the player's place at the finish), "checkpoint" (a gate passed,
-- or its time run out) and "bonus_points" (the seconds a gate granted).
local SHOWN = 2.5 -- seconds a message stays

local WORDS = {
  ["go!"] = "GO!",
  ["krug_proiden!"] = "LAP DONE",
  ["posledniy_krug!"] = "LAST LAP",
  ["finish!"] = "FINISH!",
  ["lost!"] = "LOST",
  ["checkpoint!"] = "CHECKPOINT",
  ["timeout!"] = "TIME OUT",
  ["1st"] = "1ST PLACE",
  ["2nd"] = "2ND PLACE",
  ["3rd"] = "3RD PLACE",
}

local display = nil
local left = 0

local function Show(key)
  if not display then return end
  SetText(display, "message", WORDS[key] or key)
  left = SHOWN
end

while true do
  while SetNextCommand(globalObject) do
    local command = GetCurrentCommand(globalObject)
    local params = { GetCurrentParams(globalObject) }
    if command == "add_object" then
      display = StringToPointer(params[1])
    elseif command == "delete_object" then
      Release(StringToPointer(params[1]))
      display = nil
    elseif command == "show_message" or command == "place" or command == "checkpoint" then
      Show(params[1])
    elseif command == "bonus_points" then
      Show("+" .. string.format("%.1f", tonumber(params[3]) or 0))
    end
  end
  if display then
    UpdateTime(display)
    UpdateInterface(display)
    if left > 0 then
      left = left - GetDeltaTime()
      if left <= 0 then SetText(display, "message", "") end
    end
  end
  Update()
end
