// Outside sources of the XTR data generator: the NASA Glenn transport fits
// (trans.inp), the PPDS liquid-transport tables and the saturation tables of
// the VDI Heat Atlas collection.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

namespace xtr {

// The dilute-gas viscosity and conductivity fits of one species.
struct NasaTransport {
  std::vector<std::array<double, 6>> viscosity;     // Tmin, Tmax, A, B, C, D
  std::vector<std::array<double, 6>> conductivity;
  bool found = false;
};
// The single-species entry of name (exact) in the file; found false when none.
NasaTransport readNasaTransport(const std::string& path, const std::string& name);
// Pa s and W/(m K), the interval rule of the library's NASA transport.
double nasaViscosity(const NasaTransport& t, double T);
double nasaConductivity(const NasaTransport& t, double T);

// One row of a tab-separated table by CAS number: column name -> text.
using TableRow = std::map<std::string, std::string>;
bool readTableRow(const std::string& path, const std::string& cas, TableRow* row);
double number(const TableRow& row, const std::string& column);

// PPDS saturated-liquid viscosity E exp(A X^(1/3) + B X^(4/3)), X = (C - T)/(T - D).
double ppdsLiquidViscosity(const TableRow& row, double T);
// A + B T + C T^2 + D T^3 + E T^4.
double ppdsPolynomial(const TableRow& row, double T);

// The (T, value) pairs of one column of the saturation table of a CAS number
// ("Mu (l)", ...); empty when the table has none.
std::vector<std::pair<double, double>> readSaturationTable(const std::string& path, const std::string& cas,
                                                           const std::string& column);

}  // namespace xtr
