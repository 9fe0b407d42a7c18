// The medium-name parameters the models of each family read, in one place,
// and what is done with a parameter that none of them reads: it is reported
// once per medium name at error level and left out of the key the shared
// model is filed under, so that a host passing ever new values of a typo does
// not build a model for each.
#pragma once

#include <cstddef>
#include <string>

#include "foundation/callback_functions.h"
#include "foundation/medium_mixture_information.h"

enum class KorvellaMediumFamily : int { vleFluid, gas, liquid, realMixture, none };

// The family whose models are filed under a model-map key prefix ("VLEFluid",
// "Gas", "Liquid", "RealMixture"); none for any other prefix.
KorvellaMediumFamily Korvella_mediumFamilyOfPrefix(const char* prefix);

// Whether a model of the family reads the parameter name (compared without
// regard to case); true for every name when the family is none.
bool Korvella_mediumParameterIsRead(KorvellaMediumFamily family, const char* name, size_t length);

// The complete medium name to file the shared model under: the name itself
// when every parameter it carries is read by a model of the family, else the
// name rebuilt from its components without those parameters. The parameters
// left out are reported once per distinct complete name. A parameter list the
// parser refuses is kept as written (the parser reports it).
std::string Korvella_mediumNameForKey(KorvellaMediumFamily family, Korvella_CMediumMixtureInformation* information,
                                      CallbackFunctions* context);

// True the first time a complaint about a medium name is made under key (the
// name and what is wrong with it), so a host calling by name millions of
// times hears of it once.
bool Korvella_firstReportOf(const std::string& key);
