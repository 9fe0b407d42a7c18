// Fits of the XTR data generator: weighted linear least squares on a
// Householder QR of the column-scaled design matrix, near-minimax fits by
// Lawson's reweighting, and a golden-section search for the one nonlinear
// coefficient of the rational form.
#pragma once

#include <functional>
#include <vector>

namespace xtr {

using Row = std::vector<double>;

// c minimising sum (w_i (rows_i . c - y_i))^2.
std::vector<double> leastSquares(const std::vector<Row>& rows, const std::vector<double>& y,
                                 const std::vector<double>& weights);

struct MinimaxFit {
  std::vector<double> c;
  double error;  // largest weighted deviation
};
// Lawson's iteratively reweighted least squares; keeps the best iterate.
MinimaxFit minimax(const std::vector<Row>& rows, const std::vector<double>& y, const std::vector<double>& weights,
                   int iterations = 40);

// Minimum of f on [lo, hi] (unimodal), as (x, f(x)).
std::pair<double, double> goldenSection(const std::function<double(double)>& f, double lo, double hi,
                                        double tolerance = 1e-7);

std::vector<double> grid(double lo, double hi, int n);

}  // namespace xtr
