/* Umbrella header of the Korvella property library. */
#ifndef KORVELLA_KORVELLA_H
#define KORVELLA_KORVELLA_H

#include "korvella/common.h"
#include "korvella/gas.h"
#include "korvella/library.h"
#include "korvella/liquid.h"
#include "korvella/ntu.h"
#include "korvella/realmixture.h"
#include "korvella/vlefluid.h"

#endif
