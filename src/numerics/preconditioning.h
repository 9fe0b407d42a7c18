// Property transforms of the table models and general property relations.
//
// A tabulated property may be stored as its reciprocal so that the table varies
// more evenly; the property code picks the transform. While tables are built a
// process-wide switch caps transformed values that would wreck a spline (a
// negative or huge reciprocal) at 1e20; a surface refit turns the cap off.
#pragma once

// Transform codes, passed as unsigned ints, named after the table quantity
// that uses them; any code above 10 is invalid. Codes 1 and 2 leave the value
// unchanged and belong to no table quantity.
enum PredefinedPropertyPreconditioning : unsigned {
  PPP_density = 0,  // 1/d, capped
  PPP_unchanged1 = 1,
  PPP_unchanged2 = 2,
  PPP_specificEntropy = 3,               // s
  PPP_temperature = 4,                   // T
  PPP_specificIsobaricHeatCapacity = 5,  // 1/cp
  PPP_isobaricExpansionCoefficient = 6,  // 1/(beta + 0.1), capped
  PPP_isothermalCompressibility = 7,     // 1/kappa
  PPP_velocityOfSound = 8,               // w
  PPP_dynamicViscosity = 9,              // eta
  PPP_thermalConductivity = 10,          // 1/lambda, capped
  PPP_lastCode = 10,
};

// The cap switch, initially on. One per thread: a surface refit turns it off
// on the thread that runs the fit only, so table models evaluated on other
// threads meanwhile keep their capped inverse transforms.
// The thread-local itself stays inside its own file: in a position-independent
// executable other files would reach it through an initial-exec access, whose
// linker rewrite (add to lea) leaves the flags that the sanitizer's null check
// of the address was compiled to read, so the check fired on a valid address.
bool propertyPreconditioningLimited();
void setPropertyPreconditioningLimited(bool on);

// The tabulated form of x: 1e20 for the missing-value marker x = -1 whatever
// the code, -1 for an unknown code, otherwise the code's transform.
double Korvella_PropertyPreconditioning(unsigned code, double x);

// eta / rho, 0 when rho is zero.
double kinematicViscosity(double eta, double rho);
// eta cp / lambda, 0 when lambda is zero.
double prandtl(double eta, double cp, double lambda);
