// The routines of the REFPROP shared library that the bridge calls, with the
// argument lists of the library's published interface: every argument by
// address (32-bit ints, doubles, compositions of 20 doubles), then one 64-bit
// length per character argument in the order of those arguments. Values
// cross in K, kPa, mol/L, J/mol and g/mol.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Korvella::Refprop {

// Room of every composition array handed to the library.
inline constexpr int kMaxComponents = 20;
// Error texts are buffers of this many characters plus a terminating zero.
inline constexpr int kErrorLength = 255;
// The library's fixed text lengths.
inline constexpr int kFileListLength = 10000;
inline constexpr int kPathLength = 255;
inline constexpr int kCodeLength = 3;
inline constexpr int kCitationLength = 255;

using Len = std::int64_t;

using FLAGS_t = void (*)(char* name, int* value, int* previous, int* ierr, char* herr, Len lName,
                         Len lErr);
using SETPATH_t = void (*)(char* path, Len lPath);
using ABFL2_t = void (*)(double* a, double* b, double* z, int* kq, int* ksat, char* code,
                         double* Tbub, double* Tdew, double* pbub, double* pdew, double* Dlbub,
                         double* Dvdew, double* ybub, double* xdew, double* T, double* p,
                         double* Dl, double* Dv, double* x, double* y, double* q, int* ierr,
                         char* herr, Len lCode, Len lErr);
using CRITP_t = void (*)(double* x, double* Tc, double* pc, double* Dc, int* ierr, char* herr,
                         Len lErr);
using FUGCOF_t = void (*)(double* T, double* D, double* x, double* f, int* ierr, char* herr,
                          Len lErr);
using GERG08_t = void (*)(int* nc, int* flag, int* ierr, char* herr, Len lErr);
using GETMOD_t = void (*)(int* icomp, char* type, char* code, char* citation, Len lType,
                          Len lCode, Len lCitation);
using INFO_t = void (*)(int* icomp, double* M, double* Ttrp, double* Tnbp, double* Tc,
                        double* pc, double* Dc, double* Zc, double* acentric, double* dipole,
                        double* R);
using LIMITS_t = void (*)(char* type, double* x, double* Tmin, double* Tmax, double* Dmax,
                          double* pmax, Len lType);
using MAXP_t = CRITP_t;
using MAXT_t = CRITP_t;
using MELTT_t = void (*)(double* T, double* x, double* p, int* ierr, char* herr, Len lErr);
using PDFL1_t = void (*)(double* p, double* D, double* x, double* T, int* ierr, char* herr,
                         Len lErr);
using PDFLSH_t = void (*)(double* p, double* D, double* z, double* T, double* Dl, double* Dv,
                          double* x, double* y, double* q, double* e, double* h, double* s,
                          double* cv, double* cp, double* w, int* ierr, char* herr, Len lErr);
using PHFL1_t = void (*)(double* p, double* h, double* x, int* kph, double* T, double* D,
                         int* ierr, char* herr, Len lErr);
using PHFLSH_t = void (*)(double* p, double* h, double* z, double* T, double* D, double* Dl,
                          double* Dv, double* x, double* y, double* q, double* e, double* s,
                          double* cv, double* cp, double* w, int* ierr, char* herr, Len lErr);
using PHI0_t = void (*)(int* itau, int* idelta, double* T, double* D, double* x, double* phi);
using PHIK_t = void (*)(int* icomp, int* itau, int* idelta, double* tau, double* delta,
                        double* phi);
using PHIX_t = void (*)(int* itau, int* idelta, double* tau, double* delta, double* x,
                        double* phi);
using PQFLSH_t = void (*)(double* p, double* q, double* z, int* kq, double* T, double* D,
                          double* Dl, double* Dv, double* x, double* y, double* e, double* h,
                          double* s, double* cv, double* cp, double* w, int* ierr, char* herr,
                          Len lErr);
using PREOS_t = void (*)(int* flag);
using PSATK_t = void (*)(int* icomp, double* T, double* p, int* ierr, char* herr, Len lErr);
using PSFL1_t = PHFL1_t;
using PSFLSH_t = void (*)(double* p, double* s, double* z, double* T, double* D, double* Dl,
                          double* Dv, double* x, double* y, double* q, double* e, double* h,
                          double* cv, double* cp, double* w, int* ierr, char* herr, Len lErr);
using QMASS_t = void (*)(double* qmol, double* xl, double* xv, double* qkg, double* xlkg,
                         double* xvkg, double* Ml, double* Mv, int* ierr, char* herr, Len lErr);
using REDX_t = void (*)(double* x, double* Tred, double* Dred);
using RMIX2_t = void (*)(double* x, double* R);
using SATP_t = void (*)(double* p, double* x, int* kph, double* T, double* Dl, double* Dv,
                        double* xl, double* xv, int* ierr, char* herr, Len lErr);
using SATSPLN_t = void (*)(double* x, int* ierr, char* herr, Len lErr);
using SATTP_t = void (*)(double* T, double* p, double* x, int* kph, int* guess, double* D,
                         double* Dl, double* Dv, double* xl, double* xv, double* q, int* ierr,
                         char* herr, Len lErr);
using SATT_t = void (*)(double* T, double* x, int* kph, double* p, double* Dl, double* Dv,
                        double* xl, double* xv, int* ierr, char* herr, Len lErr);
using SETMOD_t = void (*)(int* nc, char* type, char* mixture, char* components, int* ierr,
                          char* herr, Len lType, Len lMixture, Len lComponents, Len lErr);
using SETREF_t = void (*)(char* reference, int* ixflag, double* x0, double* h0, double* s0,
                          double* T0, double* p0, int* ierr, char* herr, Len lReference,
                          Len lErr);
using SETUP_t = void (*)(int* nc, char* files, char* mixingRules, char* reference, int* ierr,
                         char* herr, Len lFiles, Len lMixingRules, Len lReference, Len lErr);
using SUBLT_t = MELTT_t;
using SURTEN_t = void (*)(double* T, double* Dl, double* Dv, double* xl, double* xv,
                          double* sigma, int* ierr, char* herr, Len lErr);
// THERM2: T, D, x, then p, e, h, s, cv, cp, w, Z, Joule-Thomson coefficient
// (K/kPa), A, G, isothermal compressibility, isobaric expansion coefficient,
// dp/dD, d2p/dD2, dp/dT, dD/dT, dD/dp, d2p/dT2, d2p/dTdD, two spares.
using THERM2_t = void (*)(double* T, double* D, double* x, double* p, double* e, double* h,
                          double* s, double* cv, double* cp, double* w, double* Z, double* hjt,
                          double* A, double* G, double* kappa, double* beta, double* dpdD,
                          double* d2pdD2, double* dpdT, double* dDdT, double* dDdp,
                          double* d2pdT2, double* d2pdTdD, double* spare3, double* spare4);
using THERM3_t = void (*)(double* T, double* D, double* x, double* kappa, double* beta,
                          double* isentropicExponent, double* kT, double* betas, double* bs,
                          double* kkt, double* throttling, double* internalPressure,
                          double* soundSpeedHeatCapacity);
using THERM_t = void (*)(double* T, double* D, double* x, double* p, double* e, double* h,
                         double* s, double* cv, double* cp, double* w, double* hjt);
using THFLSH_t = void (*)(double* T, double* h, double* z, int* kr, double* p, double* D,
                          double* Dl, double* Dv, double* x, double* y, double* q, double* e,
                          double* s, double* cv, double* cp, double* w, int* ierr, char* herr,
                          Len lErr);
using TPFLSH_t = void (*)(double* T, double* p, double* z, double* D, double* Dl, double* Dv,
                          double* x, double* y, double* q, double* e, double* h, double* s,
                          double* cv, double* cp, double* w, int* ierr, char* herr, Len lErr);
using TPRHO_t = void (*)(double* T, double* p, double* x, int* kph, int* guess, double* D,
                         int* ierr, char* herr, Len lErr);
using TQFLSH_t = void (*)(double* T, double* q, double* z, int* kq, double* p, double* D,
                          double* Dl, double* Dv, double* x, double* y, double* e, double* h,
                          double* s, double* cv, double* cp, double* w, int* ierr, char* herr,
                          Len lErr);
using TRNPRP_t = void (*)(double* T, double* D, double* x, double* eta, double* lambda,
                          int* ierr, char* herr, Len lErr);
using TSFLSH_t = void (*)(double* T, double* s, double* z, int* kr, double* p, double* D,
                          double* Dl, double* Dv, double* x, double* y, double* q, double* e,
                          double* h, double* cv, double* cp, double* w, int* ierr, char* herr,
                          Len lErr);
using WMOL_t = void (*)(double* x, double* M);
using XMASS_t = void (*)(double* xmol, double* xkg, double* M);
using XMOLE_t = void (*)(double* xkg, double* xmol, double* M);

// The routine table in its fixed order: member, exported name, type. Slots 12
// and 36 (melting and sublimation pressure) are filled from MELTTdll and
// SUBLTdll.
#define KORVELLA_REFPROP_ROUTINES(X) \
  X(FLAGSdll, FLAGS_t)               \
  X(SETPATHdll, SETPATH_t)           \
  X(ABFL2dll, ABFL2_t)               \
  X(CRITPdll, CRITP_t)               \
  X(FUGCOFdll, FUGCOF_t)             \
  X(GERG08dll, GERG08_t)             \
  X(GETMODdll, GETMOD_t)             \
  X(INFOdll, INFO_t)                 \
  X(LIMITSdll, LIMITS_t)             \
  X(MAXPdll, MAXP_t)                 \
  X(MAXTdll, MAXT_t)                 \
  X(MELTTdll, MELTT_t)               \
  X(PDFL1dll, PDFL1_t)               \
  X(PDFLSHdll, PDFLSH_t)             \
  X(PHFL1dll, PHFL1_t)               \
  X(PHFL1Nuvdll, PHFL1_t)            \
  X(PHFLSHdll, PHFLSH_t)             \
  X(PHI0dll, PHI0_t)                 \
  X(PHIKdll, PHIK_t)                 \
  X(PHIXdll, PHIX_t)                 \
  X(PQFLSHdll, PQFLSH_t)             \
  X(PREOSdll, PREOS_t)               \
  X(PSATKdll, PSATK_t)               \
  X(PSFL1dll, PSFL1_t)               \
  X(PSFLSHdll, PSFLSH_t)             \
  X(QMASSdll, QMASS_t)               \
  X(REDXdll, REDX_t)                 \
  X(RMIX2dll, RMIX2_t)               \
  X(SATPdll, SATP_t)                 \
  X(SATSPLNdll, SATSPLN_t)           \
  X(SATTPdll, SATTP_t)               \
  X(SATTdll, SATT_t)                 \
  X(SETMODdll, SETMOD_t)             \
  X(SETREFdll, SETREF_t)             \
  X(SETUPdll, SETUP_t)               \
  X(SUBLTdll, SUBLT_t)               \
  X(SURTENdll, SURTEN_t)             \
  X(THERM2dll, THERM2_t)             \
  X(THERM3dll, THERM3_t)             \
  X(THERMdll, THERM_t)               \
  X(THFLSHdll, THFLSH_t)             \
  X(TPFLSHdll, TPFLSH_t)             \
  X(TPRHOdll, TPRHO_t)               \
  X(TQFLSHdll, TQFLSH_t)             \
  X(TRNPRPdll, TRNPRP_t)             \
  X(TSFLSHdll, TSFLSH_t)             \
  X(WMOLdll, WMOL_t)                 \
  X(XMASSdll, XMASS_t)               \
  X(XMOLEdll, XMOLE_t)

struct Routines {
#define KORVELLA_REFPROP_MEMBER(name, type) type name = nullptr;
  KORVELLA_REFPROP_ROUTINES(KORVELLA_REFPROP_MEMBER)
#undef KORVELLA_REFPROP_MEMBER
};

inline constexpr int kRoutineCount = 49;

// Entries a library may lack (FLAGSdll among them: older releases have
// none): the bridge tests these before it calls them.
bool isOptionalRoutine(const char* name);

// Resolves every entry from handle (dlsym) under one form of the names:
// NAMEdll, else namedll, else namedll_, the first form under which every
// routine that is not optional resolves. A missing name leaves its entry
// empty. Returns NULL, or the first missing routine that is not optional as
// the form that came closest spells it.
const char* resolveRoutines(void* handle, Routines& routines);

}  // namespace Korvella::Refprop
