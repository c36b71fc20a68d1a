/*
 * Turns measured beam positions into a fitted paraboloid and its stationary point. Calculate
 * converts one point into its 6 × 7 contribution, Add sums the contributions of the chosen points,
 * SolveParaboloid solves that sum, and ParaboloidVertex works on the coefficients it returns. The
 * order of the terms in Basis fixes the meaning of every matrix row and of the solution, so a
 * change there must be followed in SolveParaboloid. The sum has to be set up with Init(6, true)
 * before the first Add, because Add ignores a summand of another shape.
 */
#include "paraboloidal_regression.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr double kPointTolerance = 1e-6;
// Smallest pivot of the unit-diagonal normal matrix still taken as information. Below it
// the fitted coefficients would be mostly rounding noise.
constexpr double kPivotFloor = 1e-11;
// d² − 4·c·f smaller than this fraction of its terms is taken as 0.
constexpr double kDenominatorFloor = 1e-12;
constexpr int kTerms = 6;

// (y², y, x·y, x², x, 1)
std::array<double, kTerms> Basis(double x, double y) {
  return {y * y, y, x * y, x * x, x, 1.0};
}

}  // namespace

// The limits are tested before the cast because converting a double outside the 32-bit range is
// undefined. Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundSaturated(double v) {
  // NaN fails both range comparisons below and would otherwise reach the cast.
  if (std::isnan(v)) return 0;
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::nearbyint(v));  // the default rounding: halves to even
}

bool TPoint3D::operator==(const TPoint3D& o) const {
  return X == o.X && Y == o.Y && Z == o.Z;
}

bool TPoint3D::operator!=(const TPoint3D& o) const {
  return std::fabs(X - o.X) > kPointTolerance || std::fabs(Y - o.Y) > kPointTolerance ||
         std::fabs(Z - o.Z) > kPointTolerance;
}

double TPoint3D::Distance(const TPoint3D& p2) const {
  const double dx = X - p2.X, dy = Y - p2.Y, dz = Z - p2.Z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool TPoint3D::IsZero() const {
  return std::fabs(X) < kPointTolerance && std::fabs(Y) < kPointTolerance &&
         std::fabs(Z) < kPointTolerance;
}

void TCoeffMatrix::Init(uint8_t dim, bool bAugment) {
  iDim = dim;
  bAug = bAugment;
  Coeff.assign(dim, std::vector<double>(static_cast<size_t>(Columns()), 0.0));
}

void TCoeffMatrix::Add(const TCoeffMatrix& Summand) {
  if (Summand.iDim != iDim || Summand.bAug != bAug) return;
  for (size_t i = 0; i < Coeff.size(); ++i)
    for (size_t j = 0; j < Coeff[i].size(); ++j) Coeff[i][j] += Summand.Coeff[i][j];
}

TCoeffMatrix TCoeffMatrix::GetSubMatrix(int iIdxI, int iIdxJ) const {
  TCoeffMatrix r;
  // With iIdxJ < 0 on an augmented matrix, iIdxI names a column, so one more value is valid: 0..6
  // for a 6 × 7 matrix, against rows 0..5 for a minor.
  const int rowLimit = iDim + ((bAug && iIdxJ < 0) ? 1 : 0);
  if (iIdxI < 0 || iIdxI >= rowLimit || iIdxJ >= Columns() || (!bAug && iIdxJ < 0)) {
    r.Init(0, false);
    return r;
  }
  // Removing the last column this way leaves the plain square part, which Determinant accepts.
  if (iIdxJ < 0) {  // augmented: drop column iIdxI, keep every row
    r.Init(iDim, false);
    for (int i = 0; i < iDim; ++i)
      for (int j = 0, k = 0; j < Columns(); ++j)
        if (j != iIdxI) r.Coeff[i][k++] = Coeff[i][j];
    return r;
  }
  // The minor keeps the augmented flag: 6 × 7 without one row and one column is 5 × 6, again a
  // square part plus one column.
  r.Init(static_cast<uint8_t>(iDim - 1), bAug);
  for (int i = 0, ri = 0; i < iDim; ++i) {
    if (i == iIdxI) continue;
    for (int j = 0, k = 0; j < Columns(); ++j)
      if (j != iIdxJ) r.Coeff[ri][k++] = Coeff[i][j];
    ++ri;
  }
  return r;
}

// Recurses through GetSubMatrix down to the 2 × 2 case. The work grows factorially: a 6 × 6 matrix
// needs 360 determinants of size 2, each minor being a fresh copy.
double TCoeffMatrix::Determinant() const {
  if (bAug || iDim == 0) return 0.0;
  if (iDim == 1) return Coeff[0][0];
  if (iDim == 2) return Coeff[0][0] * Coeff[1][1] - Coeff[1][0] * Coeff[0][1];
  double sum = 0.0;
  for (int i = 0; i < iDim; ++i) {
    const double s = (i % 2 == 0) ? 1.0 : -1.0;
    sum += s * Coeff[i][0] * GetSubMatrix(i, 0).Determinant();
  }
  return sum;
}

void TPointData::Clear() {
  P_Vis = TPoint3D();
  P.Init(kTerms, true);
}

// Must run again after P_Vis changes, or P still describes the old point. The flags w0 and w_fit
// are not consulted, so the choice of points lies with whoever sums them. For x = 2, y = 1, z = 3
// the basis is (1, 1, 2, 4, 2, 1), hence Coeff[2][3] = 8 and Coeff[3][6] = −12.
void TPointData::Calculate() {
  P.Init(kTerms, true);  // whatever shape P had, the contribution is 6 × 7
  const auto phi = Basis(P_Vis.X, P_Vis.Y);
  for (int i = 0; i < kTerms; ++i) {
    for (int j = 0; j < kTerms; ++j) P.Coeff[i][j] = phi[i] * phi[j];
    P.Coeff[i][kTerms] = -P_Vis.Z * phi[i];
  }
}

double EvalParaboloid(double f, double e, double d, double c, double b, double a, double x,
                      double y) {
  return f * y * y + e * y + d * x * y + c * x * x + b * x + a;
}

TFitResult SolveParaboloid(const TCoeffMatrix& sum, TParaboloidCoeffs& sol) {
  if (sum.iDim != kTerms || !sum.bAug || sum.Coeff.size() != kTerms) return TFitResult::WrongShape;
  for (const auto& row : sum.Coeff) {
    if (row.size() != kTerms + 1) return TFitResult::WrongShape;
    for (double v : row)
      if (!std::isfinite(v)) return TFitResult::NotFinite;
  }

  // Scale to a unit diagonal so that the pivot test does not depend on the size of the
  // positions; a zero diagonal means a term without any data.
  std::array<double, kTerms> scale{};
  for (int i = 0; i < kTerms; ++i) {
    // The diagonal is a sum of squares, so a usable term is positive. Scaling by 1/√m on both
    // sides makes it 1: m = 400 gives 0.05, and 400 · 0.05 · 0.05 = 1.
    const double m = sum.Coeff[i][i];
    if (!(m > 0.0)) return TFitResult::Singular;
    scale[i] = 1.0 / std::sqrt(m);
  }
  std::array<std::array<double, kTerms>, kTerms> a{};
  std::array<double, kTerms> rhs{};
  std::array<int, kTerms> perm{};
  for (int i = 0; i < kTerms; ++i) {
    perm[i] = i;
    // The last column holds −Σ z·φ; the minus sign restores the right-hand side of M·x = Σ z·φ.
    rhs[i] = -sum.Coeff[i][kTerms] * scale[i];
    for (int j = 0; j < kTerms; ++j) a[i][j] = sum.Coeff[i][j] * scale[i] * scale[j];
  }

  // Symmetric elimination, largest remaining diagonal first.
  for (int k = 0; k < kTerms; ++k) {
    int p = k;
    for (int i = k + 1; i < kTerms; ++i)
      if (a[i][i] > a[p][p]) p = i;
    if (p != k) {
      // Rows and columns are swapped together to keep the matrix symmetric. The column swap also
      // reorders the unknowns, which perm records for the way back.
      std::swap(a[k], a[p]);
      for (auto& row : a) std::swap(row[k], row[p]);
      std::swap(rhs[k], rhs[p]);
      std::swap(perm[k], perm[p]);
    }
    // Written as a negation so that a NaN pivot is refused too.
    if (!(a[k][k] > kPivotFloor)) return TFitResult::Singular;
    for (int i = k + 1; i < kTerms; ++i) {
      const double factor = a[i][k] / a[k][k];
      for (int j = k; j < kTerms; ++j) a[i][j] -= factor * a[k][j];
      rhs[i] -= factor * rhs[k];
    }
  }
  std::array<double, kTerms> y{};
  // Back substitution runs from the last unknown, since each row needs the values after it.
  for (int k = kTerms - 1; k >= 0; --k) {
    double v = rhs[k];
    for (int j = k + 1; j < kTerms; ++j) v -= a[k][j] * y[j];
    y[k] = v / a[k][k];
  }
  std::array<double, kTerms> x{};
  // Undoes both changes of variable: perm[k] is the original term of unknown k, and its scale
  // factor turns the scaled solution into the real coefficient.
  for (int k = 0; k < kTerms; ++k) x[perm[k]] = y[k] * scale[perm[k]];
  for (double v : x)
    if (!std::isfinite(v)) return TFitResult::NotFinite;
  sol = {x[0], x[1], x[2], x[3], x[4], x[5]};
  return TFitResult::Ok;
}

// Sets both partial derivatives to zero and solves the 2 × 2 system. For z = 10 − (x − 2)² − (y −
// 3)², b = 4, c = −1, d = 0, e = 6 and f = −1 give den = −4 and the vertex (2, 3, 10). Ok does not
// mean a maximum: that takes den < 0 together with c < 0, while den > 0 is a saddle.
TVertexResult ParaboloidVertex(const TParaboloidCoeffs& s, TPoint3D& vertex, double& den) {
  den = s.d * s.d - 4.0 * s.c * s.f;
  const double terms = s.d * s.d + 4.0 * std::fabs(s.c * s.f);
  // The comparison is relative to the terms, so the intensity scale does not matter; terms of 0
  // means c·f and d are both 0.
  if (!std::isfinite(den) || !(terms > 0.0) || std::fabs(den) <= kDenominatorFloor * terms)
    return TVertexResult::NoStationaryPoint;
  const double xm = -(s.d * s.e - 2.0 * s.b * s.f) / den;
  const double ym = -(s.b * s.d - 2.0 * s.c * s.e) / den;
  constexpr double kLimit = 2147483647.0;
  if (!std::isfinite(xm) || !std::isfinite(ym) || std::fabs(xm) > kLimit || std::fabs(ym) > kLimit)
    return TVertexResult::OutOfRange;
  const double zm = EvalParaboloid(s.f, s.e, s.d, s.c, s.b, s.a, xm, ym);
  if (!std::isfinite(zm)) return TVertexResult::OutOfRange;
  vertex = {xm, ym, zm};
  return TVertexResult::Ok;
}

const char* FitResultText(TFitResult r) {
  switch (r) {
    case TFitResult::Ok: return "fit found";
    case TFitResult::WrongShape: return "not a 6 x 7 system of normal equations";
    case TFitResult::NotFinite: return "the sums hold an infinite or undefined value";
    case TFitResult::Singular: return "the points do not determine a paraboloid";
  }
  return "unknown fit result";
}

const char* VertexResultText(TVertexResult r) {
  switch (r) {
    case TVertexResult::Ok: return "stationary point found";
    case TVertexResult::NoStationaryPoint: return "the paraboloid has no stationary point";
    case TVertexResult::OutOfRange: return "the stationary point lies out of range";
  }
  return "unknown vertex result";
}
