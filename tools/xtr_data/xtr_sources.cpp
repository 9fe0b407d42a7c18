/*
 * Reads property data from three text formats and evaluates the correlations found there. The NASA
 * reader cuts fixed columns into interval rows, which fit later evaluates at a temperature.
 * Tab-separated tables are kept as text by column name and converted only when a formula asks for
 * a number. Saturation tables come from JSON as plain pairs. An unopenable file throws, whereas an
 * absent species or CAS number is reported through the result.
 */
#include "xtr_sources.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <rapidjson/document.h>
#include <rapidjson/istreamwrapper.h>

namespace xtr {

namespace {

// Reads the columns from (inclusive) to to (exclusive), counted from 0. A line that ends before
// the field gives 0. strtod knows no D exponent and stops at a blank, so "0.5D 02" is rewritten to
// "0.5E+02" and gives 50.
double fortranNumber(const std::string& line, size_t from, size_t to) {
  if (from >= line.size()) return 0.0;
  std::string text = line.substr(from, to - from);
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] == 'D' || text[k] == 'd') text[k] = 'E';
    // The file writes positive exponents with a blank: "0.5E 02".
    if (text[k] == 'E' && k + 1 < text.size() && text[k + 1] == ' ') text[k + 1] = '+';
  }
  return std::strtod(text.c_str(), nullptr);
}

std::string trimmed(const std::string& text) {
  const size_t a = text.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  return text.substr(a, text.find_last_not_of(" \t\r") - a + 1);
}

// exp(A ln T + B/T + C/T^2 + D) of the interval T belongs to (a boundary
// belongs to the lower interval; outside, the nearest one is extrapolated).
double fit(const std::vector<std::array<double, 6>>& rows, double T) {
  size_t k = 0;
  // Needs at least one row, with rows in ascending temperature. For intervals 200-1000 and
  // 1000-5000, T = 1000 stays in the first because the comparison with Tmin is strict, and 6000
  // uses the second. Testing the first Tmax beforehand keeps T in the first interval even where
  // the second starts lower.
  if (!(rows.size() > 0 && T < rows[0][1]))
    for (size_t j = 0; j < rows.size(); ++j)
      if (T > rows[j][0]) k = j;
  const auto& r = rows[k];
  return std::exp(r[2] * std::log(T) + r[3] / T + r[4] / (T * T) + r[5]);
}

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) out.push_back(trimmed(field));
  return out;
}

}  // namespace

NasaTransport readNasaTransport(const std::string& path, const std::string& name) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  NasaTransport t;
  for (size_t i = 1; i < lines.size();) {
    const std::string& head = lines[i];
    if (trimmed(head).empty() || trimmed(head) == "end" || trimmed(head) == "LAST") break;
    if (head.size() < 38) throw std::runtime_error("unexpected transport header: " + head);
    const int nv = head[35] - '0';
    const int nc = head[37] - '0';
    // Text in the second name field marks an entry for a pair of species, which must not be taken
    // for the pure one.
    const bool single = trimmed(head.substr(16, 16)).empty();
    const bool match = single && trimmed(head.substr(0, 16)) == name;
    for (int k = 0; k < nv + nc; ++k) {
      const std::string& line = lines[i + 1 + k];
      if (!match) continue;
      std::array<double, 6> row{fortranNumber(line, 2, 11), fortranNumber(line, 11, 20), fortranNumber(line, 20, 35),
                                fortranNumber(line, 35, 50), fortranNumber(line, 50, 65), fortranNumber(line, 65, 80)};
      (line[1] == 'V' ? t.viscosity : t.conductivity).push_back(row);
    }
    if (match) t.found = true;
    i += 1 + nv + nc;
  }
  return t;
}

// The factors bring the fitted values to SI units; 1e-7 is the step from micropoise to Pa s.
double nasaViscosity(const NasaTransport& t, double T) { return 1e-7 * fit(t.viscosity, T); }
double nasaConductivity(const NasaTransport& t, double T) { return 1e-4 * fit(t.conductivity, T); }

// The first row whose leading field equals cas wins. The output row is cleared only on a match, so
// it is left as it was when false is returned.
bool readTableRow(const std::string& path, const std::string& cas, TableRow* row) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> header = split(line);
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = split(line);
    if (fields.empty() || fields[0] != cas) continue;
    row->clear();
    // A line shorter than the header leaves its last columns out of the map, and number then
    // throws for them; an empty cell in the middle is stored and reads as 0.
    for (size_t k = 0; k < header.size() && k < fields.size(); ++k) (*row)[header[k]] = fields[k];
    return true;
  }
  return false;
}

double number(const TableRow& row, const std::string& column) {
  const auto it = row.find(column);
  if (it == row.end()) throw std::runtime_error("no column " + column);
  return std::strtod(it->second.c_str(), nullptr);
}

double ppdsLiquidViscosity(const TableRow& row, double T) {
  const double A = number(row, "A"), B = number(row, "B"), C = number(row, "C"), D = number(row, "D"),
               E = number(row, "E");
  // The power 4/3 needs X >= 0, which for D < C means D < T <= C. At T = C, X is 0 and the result
  // is E.
  const double X = (C - T) / (T - D);
  return E * std::exp(A * std::cbrt(X) + B * std::pow(X, 4.0 / 3.0));
}

double ppdsPolynomial(const TableRow& row, double T) {
  return number(row, "A") + T * (number(row, "B") + T * (number(row, "C") + T * (number(row, "D") + T * number(row, "E"))));
}

std::vector<std::pair<double, double>> readSaturationTable(const std::string& path, const std::string& cas,
                                                           const std::string& column) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  rapidjson::IStreamWrapper stream(in);
  rapidjson::Document document;
  document.ParseStream(stream);
  std::vector<std::pair<double, double>> out;
  // Malformed JSON and an unknown CAS number both end in an empty result, not an exception.
  if (document.HasParseError() || !document.IsObject() || !document.HasMember(cas.c_str())) return out;
  const rapidjson::Value& table = document[cas.c_str()];
  if (!table.HasMember("T") || !table.HasMember(column.c_str())) return out;
  const rapidjson::Value& T = table["T"];
  const rapidjson::Value& values = table[column.c_str()];
  // Values pair up by index, and a pair with a non-number such as null on either side is dropped,
  // so gaps in the column do not shift later points.
  for (rapidjson::SizeType k = 0; k < T.Size() && k < values.Size(); ++k)
    if (T[k].IsNumber() && values[k].IsNumber()) out.emplace_back(T[k].GetDouble(), values[k].GetDouble());
  return out;
}

}  // namespace xtr
