// Damage dealt to a racer by the scripts, and taking a killed racer out of
// the race world.
#include "engine/scene/PPhysicData.h"
#include "engine/scene/PPhysicWorldBase.h"
#include "engine/script/PScriptManager.h"
#include "racing/data/PGameDataManager.h"
#include "racing/racer/PPlayer.h"
#include "racing/racer/PPlayerSupport.h"

bool CPPlayer::TakeDamage(float amount) {
  const CPGameDataManager* data = GetGameDataManager();
  const float dealt = (data ? data->damageFactor : 1.0f) * amount;
  if (health > kCriticalHealth && health - dealt <= kCriticalHealth)
    racer::Send(racer::kMainScript, "say_critical", "");
  health -= dealt;
  if (health < 0.0f) {
    health = 0.0f;
    racer::Send(racer::kMenuScript, "update_game_interface", "");
    if (!deathReported) {
      if (CPScriptManager* scripts = GetScriptManager())
        scripts->SendCommandByCategory("main", "player_dead", "");
      deathReported = true;
    }
    return false;
  }
  racer::Send(racer::kMenuScript, "update_game_interface", "");
  return true;
}

void CPPlayer::Kill() {
  visible = false;
  collision = false;
  if (physicData) physicData->RetireBody();
  if (CPPhysicWorldBase* world = GetPhysicWorld()) {
    // The world may hold the last reference to the racer.
    CPSmartPtr<CPPlayer> self(this);
    world->RemoveObject(this);
  }
}
