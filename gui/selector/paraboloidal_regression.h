// Least-squares fit of the paraboloid z = a + b·x + c·x² + d·x·y + e·y + f·y² to measured
// beam positions and the fit's stationary point. No device access, no user interface.
//
// The basis of every row and column of the normal equations is (y², y, x·y, x², x, 1), so
// coefficient index 0 belongs to f, 1 to e, 2 to d, 3 to c, 4 to b and 5 to a.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// An integer screen point.
struct TIntPoint {
  int32_t X = 0;
  int32_t Y = 0;
  bool operator==(const TIntPoint&) const = default;
};

// Screen offsets of the three drawing projections.
using TOffsArr = std::array<TIntPoint, 3>;

// Nearest integer, halves to even, saturated to the 32-bit range; NaN gives 0.
int32_t RoundSaturated(double v);

struct TPoint3D {
  double X = 0;
  double Y = 0;
  double Z = 0;

  TPoint3D() = default;
  TPoint3D(double x, double y, double z) : X(x), Y(y), Z(z) {}
  TPoint3D(TIntPoint p) : X(p.X), Y(p.Y), Z(0) {}  // NOLINT: implicit by design
  static TPoint3D Create(const TPoint3D& p) { return p; }
  static TPoint3D Create(double x, double y, double z) { return {x, y, z}; }

  // Exact equality; inequality only beyond 1e-6 in some coordinate, so two nearly equal
  // points are neither equal nor unequal.
  bool operator==(const TPoint3D& o) const;
  bool operator!=(const TPoint3D& o) const;
  TPoint3D operator+(const TPoint3D& o) const { return {X + o.X, Y + o.Y, Z + o.Z}; }
  TPoint3D operator-(const TPoint3D& o) const { return {X - o.X, Y - o.Y, Z - o.Z}; }
  explicit operator TIntPoint() const { return ProjXY(); }

  double Distance(const TPoint3D& p2) const;
  void SetLocation(double x, double y, double z) { X = x; Y = y; Z = z; }
  void SetLocation(const TPoint3D& p) { *this = p; }
  void Offset(double dx, double dy, double dz) { X += dx; Y += dy; Z += dz; }
  void Offset(const TPoint3D& p) { Offset(p.X, p.Y, p.Z); }
  TPoint3D Add(const TPoint3D& p) const { return *this + p; }
  TPoint3D Subtract(const TPoint3D& p) const { return *this - p; }
  bool IsZero() const;
  TIntPoint ProjXY() const { return {RoundSaturated(X), RoundSaturated(Y)}; }
  TIntPoint ProjXZ() const { return {RoundSaturated(X), RoundSaturated(Z)}; }
  TIntPoint ProjYZ() const { return {RoundSaturated(Y), RoundSaturated(Z)}; }
};

// A square matrix, or an augmented one with one right-hand column after the square part.
struct TCoeffMatrix {
  uint8_t iDim = 0;
  bool bAug = false;
  std::vector<std::vector<double>> Coeff;  // iDim rows of Columns() values

  int Columns() const { return iDim + (bAug ? 1 : 0); }
  // Zero-filled matrix of the given shape; earlier contents never survive.
  void Init(uint8_t dim, bool bAugment);
  // Element-wise sum; a summand of another shape changes nothing.
  void Add(const TCoeffMatrix& Summand);
  // iIdxJ < 0 on an augmented matrix removes column iIdxI and gives a square matrix;
  // otherwise the minor without row iIdxI and column iIdxJ. An invalid request gives the
  // empty matrix.
  TCoeffMatrix GetSubMatrix(int iIdxI, int iIdxJ) const;
  // Cofactor expansion along the first column; 0 for augmented and empty matrices.
  double Determinant() const;
};

class TPointData {
 public:
  TPointData() { Clear(); }
  TPoint3D P_Vis;  // X horizontal, Y vertical beam position, Z mean intensity
  TCoeffMatrix P;  // 6 × 7 augmented: this point's share of the normal equations
  int w0 = 0;      // 1: valid measurement, 0: noise
  int w_fit = 0;   // 1: member of the current fit set

  void Clear();
  // Row i, column j: φi·φj; row i, column 6: −z·φi.
  void Calculate();
};

// f·y² + e·y + d·x·y + c·x² + b·x + a, summed in this order.
double EvalParaboloid(double f, double e, double d, double c, double b, double a, double x,
                      double y);

struct TParaboloidCoeffs {
  double f = 0, e = 0, d = 0, c = 0, b = 0, a = 0;
};

enum class TFitResult {
  Ok,
  WrongShape,  // not 6 × 7 augmented normal equations
  NotFinite,   // the sums hold an infinite or undefined value
  Singular,    // the points do not determine a paraboloid, or too weakly to trust the fit
};

// Solves the accumulated normal equations [M | r] (r = −Σ z·φ) for the coefficients. The
// system is scaled to a unit diagonal and factored with diagonal pivoting; a pivot below
// a fixed fraction of the diagonal counts as singular, whatever the scale of the positions.
// `sol` is written only on Ok.
TFitResult SolveParaboloid(const TCoeffMatrix& sum, TParaboloidCoeffs& sol);

enum class TVertexResult {
  Ok,
  NoStationaryPoint,  // d² − 4·c·f vanishes against its terms (a plane, a ridge or a valley)
  OutOfRange,         // the stationary point lies beyond the 32-bit position range
};

// Stationary point (maximum, minimum or saddle) of the paraboloid. `vertex` is written
// only on Ok; `den` always receives d² − 4·c·f.
TVertexResult ParaboloidVertex(const TParaboloidCoeffs& sol, TPoint3D& vertex, double& den);

const char* FitResultText(TFitResult r);
const char* VertexResultText(TVertexResult r);
