// The REFPROP test library: a shared library that takes the place of the
// REFPROP library in tests. It exports the routines the bridge resolves and a
// few control functions a test reaches through dlsym on the same file: a log
// of the calls with their arguments and hidden text lengths, and errors
// injected into chosen routines.
//
// Fluids: a fluid file's stem names a compiled-in Helmholtz fluid by database
// name or by its record's RefpropName (R134A.FLD, D2O.FLD, R404A.PPF), and
// is computed by the library's own equation of state, saturation solver and
// transport code. Mixtures are those of the analytic fluids ANALYTICA,
// ANALYTICB and ANALYTICC (analytic_fluids.h): Raoult's law on
// Clausius-Clapeyron vapour pressures, ideal-gas vapour and a slightly
// compressible liquid, solved in closed form or by bracketed iteration.
#pragma once

extern "C" {
// Clears the log and every injection.
typedef void (*RefpropDouble_reset_t)(void);
// Number of log entries and entry i: "NAME key=value ...".
typedef int (*RefpropDouble_logLength_t)(void);
typedef const char* (*RefpropDouble_logEntry_t)(int i);
// Calls of one routine since the last reset.
typedef int (*RefpropDouble_count_t)(const char* routine);
// The next count calls of routine, after skip calls, fail with code (> 0) and
// the text "injected error in <routine>"; code -1 lets the call succeed but
// return a density of 1e-5 mol/L (for the one-phase (p,h) routines).
typedef void (*RefpropDouble_inject_t)(const char* routine, int code, int skip, int count);
// Logging on (1, the default) or off, so that a benchmark measures the
// routines alone.
typedef void (*RefpropDouble_setLogging_t)(int on);
}
