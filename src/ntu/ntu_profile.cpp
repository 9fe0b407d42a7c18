// Profiles along a solved exchanger. Inside a zone the capacity rates are
// constant, so the heat flow follows in closed form and no property is called.
#include <algorithm>
#include <cmath>

#include "ntu/ntu_exchanger.h"

namespace {

struct Profile {
  double* p[2];  // [0 hot, 1 cold]
  double* h[2];
  double* T[2];
  double* dT;
  double* QDot;
  double* QDotFraction;
  double* x;
};

void copyPoint(const Profile& f, int to, int from) {
  for (int k = 0; k < 2; ++k) {
    f.p[k][to] = f.p[k][from];
    f.h[k][to] = f.h[k][from];
    f.T[k][to] = f.T[k][from];
  }
  f.dT[to] = f.dT[from];
  f.QDot[to] = f.QDot[from];
  f.QDotFraction[to] = f.QDotFraction[from];
  f.x[to] = f.x[from];
}

}  // namespace

// The output arrays must hold n points, and n must give each zone at least two, since steps are
// divided by m - 1.
void NTU_calcProfileArrays(int n, NTU_Cache* c, double* pHot, double* hHot, double* THot, double* pCold,
                           double* hCold, double* TCold, double* dT, double* QDot, double* QDotFraction, double* x) {
  const NTU_HeatExchangerRecord& S = c->hx[c->iHX_Solution];
  const Profile f{{pHot, pCold}, {hHot, hCold}, {THot, TCold}, dT, QDot, QDotFraction, x};
  const int side[2] = {c->iHot, c->iCold};
  const bool counter = c->flowArrangement == NTU_COUNTER_FLOW;
  const bool transfer = c->HeatTransferIsPossible == 1;
  const int zones = S.nZones;
  const double mDotHot = S.mDot[c->iHot][0];
  // Cumulative from point 0, so h[0][0] must be set first. Hot enthalpy rises with x in counter
  // flow and falls otherwise, hence the absolute value.
  auto heatFlow = [&](int i) { return std::fabs(f.h[0][i] - f.h[0][0]) * mDotHot; };
  auto fraction = [&](double q) { return S.QDot_HX != 0.0 ? q / S.QDot_HX : 0.0; };
  // The zone boundaries are the solution's ports 0..nZones, port 0 at the cold inlet end.
  auto boundary = [&](int i, int port) {
    for (int k = 0; k < 2; ++k) {
      f.p[k][i] = S.p[side[k]][port];
      f.h[k][i] = S.h[side[k]][port];
      f.T[k][i] = S.T[side[k]][port];
    }
    f.dT[i] = f.T[0][i] - f.T[1][i];
    f.QDot[i] = heatFlow(i);
    f.QDotFraction[i] = fraction(f.QDot[i]);
  };
  boundary(0, 0);
  f.QDot[0] = 0.0;
  f.QDotFraction[0] = 0.0;
  f.x[0] = 0.0;
  int start = 0;
  for (int z = 0; z < zones; ++z) {
    // The last zone takes the remainder: n = 50 with 3 zones gives 16, 16 and 18 points.
    const int m = z == zones - 1 ? n / zones + n % zones : n / zones;
    // Inner boundaries are stored twice, as the end of one zone and the start of the next: points
    // 15 and 16 in that example.
    if (z > 0) copyPoint(f, start, start - 1);
    const int end = start + m - 1;
    const double zoneUA = transfer ? S.UA_zone[z] : 0.0;
    double share = S.UA_HX > 0.0 ? zoneUA / S.UA_HX : 0.0;
    // A zone without UA gets an equal width, as a zero share would make xi 0 / 0.
    if (zoneUA == 0.0) share = zones == 1 ? 1.0 : 1.0 / zones;
    boundary(end, z + 1);
    f.x[end] = f.x[start] + share;
    const double dx = share / (m - 1);
    const double CHot = S.C_zone[side[0]][z], CCold = S.C_zone[side[1]][z];
    const double mDot[2] = {S.mDot[side[0]][z], S.mDot[side[1]][z]};
    const double C[2] = {CHot, CCold};
    // The temperature difference decays as exp(-R * xi) through the zone. In counter flow, zoneUA
    // = 1000, CCold = 500 and CHot = 1000 give R = 1, so a starting difference of 10 falls to 3.68
    // at xi = 1, with Q = 6321.
    const double R = counter ? zoneUA * (1.0 / CCold - 1.0 / CHot) : zoneUA * (1.0 / CCold + 1.0 / CHot);
    const double dTStart = f.T[0][start] - f.T[1][start];
    double dp[2];
    for (int k = 0; k < 2; ++k) dp[k] = (S.p[side[k]][z + 1] - S.p[side[k]][z]) / (m - 1);
    for (int i = start + 1; i < end; ++i) {
      f.x[i] = f.x[i - 1] + dx;
      const double xi = (f.x[i] - f.x[start]) / share;
      double Q = 0.0;
      if (transfer) {
        // Balanced counter flow (R = 0): the difference stays constant and Q grows linearly.
        Q = R != 0.0 ? -zoneUA * std::expm1(-R * xi) * dTStart / R : zoneUA * xi * dTStart;
      }
      // Port 0 is the hot outlet in counter flow, so the hot side warms along x there and cools
      // otherwise.
      const double change[2] = {counter ? Q : -Q, Q};
      for (int k = 0; k < 2; ++k) {
        f.p[k][i] = f.p[k][i - 1] + dp[k];
        // Enthalpy and temperature are measured from the zone start, so rounding does not build up
        // from point to point.
        f.h[k][i] = f.h[k][start] + change[k] / mDot[k];
        f.T[k][i] = f.T[k][start] + change[k] / C[k];
      }
      f.dT[i] = f.T[0][i] - f.T[1][i];
      f.QDot[i] = heatFlow(i);
      f.QDotFraction[i] = fraction(f.QDot[i]);
    }
    start = end + 1;
  }
}
