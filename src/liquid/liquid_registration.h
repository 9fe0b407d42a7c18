// The liquid subsystem makes itself known on first use, never at load time:
// the liquid entry points register the model-map factory, and the gas
// subsystem's condensate functions are filled before the gas side reads them.
#pragma once

// Both registrations; cheap once done (one atomic load). Call it before
// taking any lock.
void Korvella_Liquid_registerSubsystem();
// Only the gas side's condensate functions; takes no library mutex, so it may
// run while a gas model is built under the model map's lock.
void Korvella_Liquid_registerCondensateFunctions();
