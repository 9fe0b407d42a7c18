"""A small evaluator of the Helmholtz equations in the public fluid files
(standard-library Python), for the data-set generators: pressure, isobaric
heat capacity and enthalpy differences of one-phase states.

Only the residual part is needed in full; the ideal part enters through
cp0/R, which every supported ideal term gives in closed form. Derivatives of
the residual part are central differences (step 1e-4 relative): the states
these generators sample lie far from the critical point, where that is good
to about 1e-7.
"""
import math

SUPPORTED_RESIDUAL = {"ResidualHelmholtzPower", "ResidualHelmholtzGaussian", "ResidualHelmholtzNonAnalytic",
                      "ResidualHelmholtzExponential", "ResidualHelmholtzLemmon2005"}


class UnsupportedEquation(Exception):
    pass


def _einstein(x):
    """x^2 e^x/(e^x - 1)^2, written to stay finite for large x."""
    e = math.exp(-x)
    return x * x * e / (1.0 - e) ** 2


def _term_list(term, keys):
    return list(zip(*(term[k] for k in keys)))


class Equation:
    def __init__(self, document):
        eos = document["EOS"][0]
        reducing = eos["STATES"]["reducing"]
        self.T_red = float(reducing["T"])
        self.rho_red = float(reducing["rhomolar"])  # mol/m3
        self.R = float(eos["gas_constant"])  # J/(mol K)
        self.M = float(eos["molar_mass"])  # kg/mol
        self.Ttriple = float(eos.get("Ttriple", 0.0) or 0.0)
        self.residual = eos["alphar"]
        self.ideal = eos["alpha0"]
        for term in self.residual:
            if term["type"] not in SUPPORTED_RESIDUAL:
                raise UnsupportedEquation(term["type"])

    # ---- residual part --------------------------------------------------
    def alphar(self, delta, tau):
        total = 0.0
        for term in self.residual:
            kind = term["type"]
            if kind == "ResidualHelmholtzPower":
                for n, d, t, l in _term_list(term, ("n", "d", "t", "l")):
                    v = n * delta ** d * tau ** t
                    total += v * math.exp(-delta ** l) if l else v
            elif kind == "ResidualHelmholtzExponential":
                for n, d, t, g, l in _term_list(term, ("n", "d", "t", "g", "l")):
                    total += n * delta ** d * tau ** t * math.exp(-g * delta ** l)
            elif kind == "ResidualHelmholtzLemmon2005":
                for n, d, t, l, m in _term_list(term, ("n", "d", "t", "l", "m")):
                    v = n * delta ** d * tau ** t
                    if l:
                        v *= math.exp(-delta ** l)
                    if m:
                        v *= math.exp(-tau ** m)
                    total += v
            elif kind == "ResidualHelmholtzGaussian":
                for n, d, t, eta, eps, beta, gam in _term_list(
                        term, ("n", "d", "t", "eta", "epsilon", "beta", "gamma")):
                    total += n * delta ** d * tau ** t * math.exp(-eta * (delta - eps) ** 2 - beta * (tau - gam) ** 2)
            else:  # non-analytic terms near the critical point
                for n, a, b, beta, A, B, C, D in _term_list(term, ("n", "a", "b", "beta", "A", "B", "C", "D")):
                    dd = (delta - 1.0) ** 2
                    theta = (1.0 - tau) + A * dd ** (1.0 / (2.0 * beta))
                    big = theta ** 2 + B * dd ** a
                    psi = math.exp(-C * dd - D * (tau - 1.0) ** 2)
                    total += n * big ** b * delta * psi
        return total

    def derivatives(self, delta, tau):
        """alpha^r_delta, _deltadelta, _tau, _tautau, _deltatau."""
        f = self.alphar
        hd, ht = 1e-4 * delta, 1e-4 * tau
        f0 = f(delta, tau)
        fdp, fdm = f(delta + hd, tau), f(delta - hd, tau)
        ftp, ftm = f(delta, tau + ht), f(delta, tau - ht)
        fpp, fpm = f(delta + hd, tau + ht), f(delta + hd, tau - ht)
        fmp, fmm = f(delta - hd, tau + ht), f(delta - hd, tau - ht)
        return ((fdp - fdm) / (2 * hd), (fdp - 2 * f0 + fdm) / hd ** 2, (ftp - ftm) / (2 * ht),
                (ftp - 2 * f0 + ftm) / ht ** 2, (fpp - fpm - fmp + fmm) / (4 * hd * ht))

    # ---- ideal part ------------------------------------------------------
    def cp0_over_R(self, T):
        tau = self.T_red / T
        total = 1.0
        for term in self.ideal:
            kind = term["type"]
            if kind == "IdealGasHelmholtzLogTau":
                total += term["a"]
            elif kind == "IdealGasHelmholtzPower":
                total += sum(-n * t * (t - 1.0) * tau ** t for n, t in zip(term["n"], term["t"]))
            elif kind == "IdealGasHelmholtzPlanckEinstein":
                for n, t in zip(term["n"], term["t"]):
                    x = t * tau
                    total += n * _einstein(x)
            elif kind == "IdealGasHelmholtzPlanckEinsteinFunctionT":
                for n, v in zip(term["n"], term["v"]):
                    x = v / T
                    total += n * _einstein(x)
            elif kind == "IdealGasHelmholtzPlanckEinsteinGeneralized":
                for n, t, c, d in zip(term["n"], term["t"], term["c"], term["d"]):
                    e = d * math.exp(t * tau)
                    total += -n * (t * tau) ** 2 * c * e / (c + e) ** 2
            elif kind == "IdealGasHelmholtzCP0Constant":
                total += term["cp_over_R"]
            elif kind == "IdealGasHelmholtzCP0PolyT":
                total += sum(c * T ** t for c, t in zip(term["c"], term["t"]))
            elif kind not in ("IdealGasHelmholtzLead", "IdealGasHelmholtzEnthalpyEntropyOffset"):
                raise UnsupportedEquation(kind)
        return total

    # ---- states (rho in kg/m3, SI results) ----------------------------------
    def reduced(self, rho, T):
        return rho / self.M / self.rho_red, self.T_red / T

    def pressure(self, rho, T):
        delta, tau = self.reduced(rho, T)
        ad = self.derivatives(delta, tau)[0]
        return rho / self.M * self.R * T * (1.0 + delta * ad)

    def dpdrho(self, rho, T):
        delta, tau = self.reduced(rho, T)
        ad, add = self.derivatives(delta, tau)[:2]
        return self.R * T / self.M * (1.0 + 2.0 * delta * ad + delta * delta * add)

    def cp(self, rho, T):
        """Isobaric heat capacity, J/(kg K)."""
        delta, tau = self.reduced(rho, T)
        ad, add, _, att, adt = self.derivatives(delta, tau)
        cv = -tau * tau * att + self.cp0_over_R(T) - 1.0
        num = (1.0 + delta * ad - delta * tau * adt) ** 2
        return self.R / self.M * (cv + num / (1.0 + 2.0 * delta * ad + delta * delta * add))

    def residual_enthalpy(self, rho, T):
        """Enthalpy less its ideal-gas part, J/kg."""
        delta, tau = self.reduced(rho, T)
        ad, _, at, _, _ = self.derivatives(delta, tau)
        return self.R * T / self.M * (tau * at + delta * ad)

    def density_at(self, p, T, rho_start):
        """Density of the branch that rho_start lies on where p(rho, T) = p;
        None when Newton leaves that branch."""
        rho = rho_start
        for _ in range(100):
            slope = self.dpdrho(rho, T)
            if slope <= 0.0:
                return None
            step = (self.pressure(rho, T) - p) / slope
            step = max(min(step, 0.5 * rho), -0.5 * rho)
            rho -= step
            if abs(step) <= 1e-12 * rho:
                return rho
        return None
