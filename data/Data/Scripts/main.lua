-- The game's main script: it stays alive from frame to frame, waiting for
-- the commands the engine sends it.
while true do
  Update()
end
