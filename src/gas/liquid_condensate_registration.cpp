#include "gas/liquid_condensate_registration.h"

#include <mutex>

#include "liquid/liquid_registration.h"

namespace {

// A leaf mutex: the slot is read while a gas model is being built, which may
// hold any library mutex.
std::mutex g_slotMutex;
LiquidCondensateFunctions g_slot{};
bool g_slotSet = false;

}  // namespace

LiquidCondensateFunctions Korvella_getLiquidCondensateFunctions() {
  Korvella_Liquid_registerCondensateFunctions();
  std::lock_guard<std::mutex> guard(g_slotMutex);
  return g_slot;
}

void Korvella_setLiquidCondensateFunctions(const LiquidCondensateFunctions* functions) {
  std::lock_guard<std::mutex> guard(g_slotMutex);
  g_slot = functions ? *functions : LiquidCondensateFunctions{};
  g_slotSet = true;
}

void Korvella_offerLiquidCondensateFunctions(const LiquidCondensateFunctions* functions) {
  std::lock_guard<std::mutex> guard(g_slotMutex);
  if (g_slotSet || !functions) return;
  g_slot = *functions;
  g_slotSet = true;
}
