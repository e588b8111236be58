/*
 * Manages chains of effect descriptions: the destructor unlinks follow-ups one by one, and
 * CopyChain mirrors a source chain's fields into this node and into new nodes below it.
 */
#include "engine/scene/PEffectDesc.h"

SPEffectDesc::~SPEffectDesc() {
  // Each node is then destroyed with an empty next, so no destructor recurses.
  std::unique_ptr<SPEffectDesc> link = std::move(next);
  while (link) link = std::move(link->next);
}

void SPEffectDesc::CopyChain(const SPEffectDesc& source) {
  SPEffectDesc* to = this;
  for (const SPEffectDesc* from = &source; from; from = from->next.get()) {
    if (from != &source) {
      to->next = std::make_unique<SPEffectDesc>();
      to = to->next.get();
    }
    to->name = from->name;
    to->position = from->position;
    to->velocity = from->velocity;
    to->acceleration = from->acceleration;
    to->param1 = from->param1;
    to->param2 = from->param2;
    to->param3 = from->param3;
    to->flag1 = from->flag1;
    to->flag2 = from->flag2;
  }
}
