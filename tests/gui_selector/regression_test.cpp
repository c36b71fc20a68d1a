/*
 * Checks a least-squares fit of a quadratic surface z = a + b·x + c·x² + d·xy + e·y + f·y² and the
 * search for its stationary point. Each point is turned into its share of the normal equations,
 * the shares are summed into one 6 × 7 matrix, SolveParaboloid gets the coefficients from it and
 * ParaboloidVertex the vertex from those. The tests follow that path from the matrix operations to
 * exact, noisy and degenerate point sets. Failures are reported as result codes, and the outputs
 * must then keep their former values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "selector/paraboloidal_regression.h"

namespace {

// Members run from a to f, but the solver's coefficients and EvalParaboloid take them from f to a.
// Mixing up the two orders would swap the x and y terms without an error from the compiler.
struct Surface {
  double a, b, c, d, e, f;
  double At(double x, double y) const { return EvalParaboloid(f, e, d, c, b, a, x, y); }
};

// Sums the normal equations of all points. The matrix has to be augmented like the points' own,
// since Add ignores another shape. No points leave it all zero.
TCoeffMatrix Accumulate(const std::vector<TPoint3D>& points) {
  TCoeffMatrix sum;
  sum.Init(6, true);
  for (const auto& p : points) {
    TPointData pd;
    pd.P_Vis = p;
    pd.Calculate();
    sum.Add(pd.P);
  }
  return sum;
}

// A square grid of (2n+1)² points around (cx, cy) with the given pitch.
std::vector<TPoint3D> Grid(const Surface& s, double cx, double cy, double pitch, int n) {
  std::vector<TPoint3D> pts;
  for (int i = -n; i <= n; ++i)
    for (int j = -n; j <= n; ++j) {
      const double x = cx + i * pitch, y = cy + j * pitch;
      pts.push_back({x, y, s.At(x, y)});
    }
  return pts;
}

// Six different values, so that both a changed and an exchanged coefficient are noticed.
const TParaboloidCoeffs kSentinel{11, 12, 13, 14, 15, 16};

void ExpectSentinel(const TParaboloidCoeffs& s) {
  EXPECT_EQ(s.f, 11);
  EXPECT_EQ(s.e, 12);
  EXPECT_EQ(s.d, 13);
  EXPECT_EQ(s.c, 14);
  EXPECT_EQ(s.b, 15);
  EXPECT_EQ(s.a, 16);
}

// Init sets the dimension and the flag, then the rows replace its zeros. They must form a square,
// as nothing here checks their lengths.
TCoeffMatrix Square(std::vector<std::vector<double>> rows) {
  TCoeffMatrix m;
  m.Init(static_cast<uint8_t>(rows.size()), false);
  m.Coeff = std::move(rows);
  return m;
}

}  // namespace

TEST(CoeffMatrix, InitClearsAndShapes) {
  TCoeffMatrix m;
  m.Init(6, true);
  // Dirties a cell in the right-hand column, so the second Init must clear that column as well as
  // the square part.
  m.Coeff[2][6] = 5;
  m.Init(6, true);
  ASSERT_EQ(m.Coeff.size(), 6u);
  for (const auto& row : m.Coeff) {
    ASSERT_EQ(row.size(), 7u);
    for (double v : row) EXPECT_EQ(v, 0.0);
  }
  m.Init(0, true);
  EXPECT_TRUE(m.Coeff.empty());
}

TEST(CoeffMatrix, AddOfAnotherShapeChangesNothing) {
  TCoeffMatrix square, aug;
  square.Init(6, false);
  aug.Init(6, true);
  for (auto& row : aug.Coeff)
    for (double& v : row) v = 1;
  // The 6 × 6 part would fit, but an addition of differing shapes must be refused whole and not
  // carried out in part.
  square.Add(aug);
  for (const auto& row : square.Coeff)
    for (double v : row) EXPECT_EQ(v, 0.0);
  TCoeffMatrix aug2;
  aug2.Init(6, true);
  aug2.Add(aug);
  aug2.Add(aug);
  EXPECT_EQ(aug2.Coeff[5][6], 2.0);  // the right-hand column is added too
}

TEST(CoeffMatrix, SubMatrixRequests) {
  TCoeffMatrix aug;
  aug.Init(3, true);
  // Each entry spells its own row and column, 21 being row 2, column 1, so the expected results
  // show directly what was removed.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) aug.Coeff[i][j] = 10 * i + j;
  TCoeffMatrix sq = Square({{1, 2, 3}, {4, 5, 6}, {7, 8, 10}});

  struct Case {
    const TCoeffMatrix* m;
    // With j = -1 on an augmented matrix, i names the column to drop and the result is square, as
    // Cramer's rule needs it. Otherwise row i and column j are dropped and the augmented flag is
    // kept. An index out of range, or j = -1 on a square matrix, gives an empty matrix.
    int i, j;
    int dim;
    bool aug;
    std::vector<std::vector<double>> want;
  } cases[] = {
      {&aug, 3, -1, 3, false, {{0, 1, 2}, {10, 11, 12}, {20, 21, 22}}},  // square part
      {&aug, 1, -1, 3, false, {{0, 2, 3}, {10, 12, 13}, {20, 22, 23}}},  // rhs moves last
      {&aug, 4, -1, 0, false, {}},
      {&aug, 0, 2, 2, true, {{10, 11, 13}, {20, 21, 23}}},
      {&aug, 3, 0, 0, false, {}},
      {&aug, 0, 4, 0, false, {}},
      {&sq, 1, 1, 2, false, {{1, 3}, {7, 10}}},
      {&sq, -1, 0, 0, false, {}},
      {&sq, 0, -1, 0, false, {}},
      {&sq, 0, 3, 0, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "I=" << c.i << " J=" << c.j);
    const TCoeffMatrix r = c.m->GetSubMatrix(c.i, c.j);
    EXPECT_EQ(r.iDim, c.dim);
    EXPECT_EQ(r.bAug, c.aug);
    EXPECT_EQ(r.Coeff, c.want);
  }
  TCoeffMatrix six;
  six.Init(6, true);
  // Six rows with a right-hand side have the columns 0 to 6, so 7 is the first invalid one.
  EXPECT_EQ(six.GetSubMatrix(7, -1).iDim, 0);
}

TEST(CoeffMatrix, Determinants) {
  TCoeffMatrix aug;
  aug.Init(2, true);
  aug.Coeff = {{1, 2, 3}, {4, 5, 6}};
  // An augmented matrix is not square, and the answer is 0 instead of the determinant of its
  // square part.
  EXPECT_EQ(aug.Determinant(), 0.0);
  TCoeffMatrix empty;
  empty.Init(0, false);
  EXPECT_EQ(empty.Determinant(), 0.0);
  EXPECT_EQ(Square({{7}}).Determinant(), 7.0);
  EXPECT_EQ(Square({{1, 2}, {3, 4}}).Determinant(), -2.0);
  EXPECT_EQ(Square({{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}).Determinant(), -3.0);
  // Upper triangular 6 × 6 with a row swap: −(product of the diagonal).
  std::vector<std::vector<double>> rows(6, std::vector<double>(6, 0.0));
  // The diagonal 1 to 6 has the product 720, and the entries above it do not matter. Swapping the
  // first two rows turns the sign and also puts a zero in the top left corner, where plain
  // elimination would divide by it.
  for (int i = 0; i < 6; ++i)
    for (int j = i; j < 6; ++j) rows[i][j] = (i == j) ? i + 1 : 0.5 * (j - i);
  std::swap(rows[0], rows[1]);
  EXPECT_DOUBLE_EQ(Square(rows).Determinant(), -720.0);
}

TEST(PointData, CalculateFillsNormalEquationShare) {
  TPointData pd;
  pd.P_Vis = {2, 3, 5};  // x, y, z; φ = (9, 3, 6, 4, 2, 1)
  pd.Calculate();
  // Entry [i][j] is φi·φj and the last column is -z·φi: 9·9 = 81, 6·4 = 24 and -5·9 = -45.
  EXPECT_EQ(pd.P.Coeff[0][0], 81);  // y⁴
  EXPECT_EQ(pd.P.Coeff[2][3], 24);  // x·y · x²
  EXPECT_EQ(pd.P.Coeff[3][2], 24);
  EXPECT_EQ(pd.P.Coeff[5][5], 1);
  EXPECT_EQ(pd.P.Coeff[0][6], -45);  // −z·y²
  EXPECT_EQ(pd.P.Coeff[5][6], -5);
  pd.Clear();
  EXPECT_TRUE(pd.P_Vis.IsZero());
  EXPECT_EQ(pd.P.Coeff[0][0], 0);
}

TEST(PointData, CalculateReshapesAnUnpreparedMatrix) {
  TPointData pd;
  // Leaves the matrix without rows, so Calculate has to restore the 6 × 7 shape before it writes.
  pd.P.Init(0, false);
  pd.P_Vis = {1, 1, 1};
  pd.Calculate();
  ASSERT_EQ(pd.P.iDim, 6);
  EXPECT_EQ(pd.P.Coeff[5][6], -1);
}

TEST(Paraboloid, ExactFitsAndVertices) {
  struct Case {
    const char* name;
    Surface s;
    double cx, cy, pitch;
    // NAN marks a vertex not worked out in the table; such a row is checked only by its gradient.
    double xm, ym;
  } cases[] = {
      {"maximum", {83, 0.6, -0.01, 0, -0.8, -0.02}, 0, 0, 20, 30, -20},
      {"mixed term", {50, 1, -0.02, 0.01, -2, -0.03}, 0, 0, 25, NAN, NAN},
      {"saddle", {0, 0, 1, 0, 0, -1}, 0, 0, 10, 0, 0},
      {"far from origin", {0, 0, 0, 0, 0, 0}, 350, -300, 15, 350, -300},
  };
  // The far case: a peak at (350, −300), written out.
  cases[3].s = {100 - 0.01 * 350 * 350 - 0.02 * 300 * 300, 0.02 * 350, -0.01, 0, -0.04 * 300, -0.02};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TParaboloidCoeffs sol;
    // With n = 3 the grid has 49 points for six unknowns, all exactly on the surface, so only
    // rounding separates the result from the input.
    ASSERT_EQ(SolveParaboloid(Accumulate(Grid(c.s, c.cx, c.cy, c.pitch, 3)), sol), TFitResult::Ok);
    // The constant term can be large, -2925 in the far case, so its tolerance grows with its size.
    EXPECT_NEAR(sol.a, c.s.a, 1e-6 * (1 + std::fabs(c.s.a)));
    EXPECT_NEAR(sol.b, c.s.b, 1e-8);
    EXPECT_NEAR(sol.c, c.s.c, 1e-10);
    EXPECT_NEAR(sol.d, c.s.d, 1e-10);
    EXPECT_NEAR(sol.e, c.s.e, 1e-8);
    EXPECT_NEAR(sol.f, c.s.f, 1e-10);
    TPoint3D v;
    double den = 0;
    ASSERT_EQ(ParaboloidVertex(sol, v, den), TVertexResult::Ok);
    if (!std::isnan(c.xm)) {
      EXPECT_NEAR(v.X, c.xm, 1e-6);
      EXPECT_NEAR(v.Y, c.ym, 1e-6);
    }
    // Whatever the kind, the gradient vanishes there.
    const double h = 1e-3;
    // For a quadratic the central difference equals the derivative apart from rounding, so a
    // maximum and a saddle can be checked alike.
    EXPECT_NEAR((c.s.At(v.X + h, v.Y) - c.s.At(v.X - h, v.Y)) / (2 * h), 0, 1e-5);
    EXPECT_NEAR((c.s.At(v.X, v.Y + h) - c.s.At(v.X, v.Y - h)) / (2 * h), 0, 1e-5);
  }
}

TEST(Paraboloid, TextbookPeak) {
  const Surface s{83, 0.6, -0.01, 0, -0.8, -0.02};
  TParaboloidCoeffs sol;
  ASSERT_EQ(SolveParaboloid(Accumulate(Grid(s, 30, -20, 10, 2)), sol), TFitResult::Ok);
  TPoint3D v;
  double den = 0;
  ASSERT_EQ(ParaboloidVertex(sol, v, den), TVertexResult::Ok);
  // The denominator is d² - 4·c·f, here 0 - 4·0.01·0.02 = -0.0008. It is negative for a peak and
  // positive for a saddle.
  EXPECT_NEAR(den, -0.0008, 1e-12);
  EXPECT_NEAR(v.X, 30, 1e-7);
  EXPECT_NEAR(v.Y, -20, 1e-7);
  EXPECT_NEAR(v.Z, 100, 1e-7);
}

TEST(Paraboloid, NoisyFitFindsThePeak) {
  const Surface s{100 - 0.01 * 350 * 350 - 0.02 * 300 * 300, 0.02 * 350, -0.01, 0, -0.04 * 300, -0.02};
  // The seed fixes the engine's numbers, but the standard leaves the method of normal_distribution
  // open, so the points may differ between libraries and the bounds below need room for that.
  std::mt19937 gen(7);
  std::normal_distribution<double> around(0.0, 54.0), noise(0.0, 1.0);
  std::vector<TPoint3D> pts;
  for (int i = 0; i < 40; ++i) {
    const double x = 350 + around(gen), y = -300 + around(gen);
    pts.push_back({x, y, s.At(x, y) + noise(gen)});
  }
  TParaboloidCoeffs sol;
  ASSERT_EQ(SolveParaboloid(Accumulate(pts), sol), TFitResult::Ok);
  TPoint3D v;
  double den = 0;
  ASSERT_EQ(ParaboloidVertex(sol, v, den), TVertexResult::Ok);
  EXPECT_NEAR(v.X, 350, 5);
  EXPECT_NEAR(v.Y, -300, 5);
  EXPECT_NEAR(v.Z, 100, 2);
}

TEST(Paraboloid, DegeneratePointSetsFailAndKeepTheCoefficients) {
  const Surface s{83, 0.6, -0.01, 0, -0.8, -0.02};
  std::vector<TPoint3D> origin(10, TPoint3D{0, 0, 5});
  std::vector<TPoint3D> line, circle, five, cluster;
  for (int i = 0; i < 20; ++i) {
    // These points satisfy y = 0.5·x + 27, which makes the y column a combination of the x and
    // constant columns.
    line.push_back({i * 7.0 - 50, i * 3.5 + 2, s.At(i * 7.0 - 50, i * 3.5 + 2)});
    const double t = i * 0.31;
    // Here x² + y² = 1600 throughout, which ties the two square columns to the constant one.
    circle.push_back({40 * std::cos(t), 40 * std::sin(t), 1.0 * i});  // all on one conic
  }
  for (int i = 0; i < 5; ++i) five.push_back({i * 10.0, i * i * 3.0, 1.0 + i});
  // The points are distinct, but at 30000 a spread of ±2 hardly changes the columns relative to
  // their size, so they are nearly dependent.
  for (int i = -2; i <= 2; ++i)
    for (int j = -2; j <= 2; ++j) cluster.push_back({30000.0 + i, 30000.0 + j, 1.0 * i * j});
  std::vector<TPoint3D> nan = Grid(s, 0, 0, 10, 2);
  // An undefined Z enters only the right-hand column. The matrix stays regular, so the result must
  // be NotFinite and not Singular.
  nan[3].Z = std::numeric_limits<double>::quiet_NaN();

  struct Case {
    const char* name;
    std::vector<TPoint3D> points;
    TFitResult want;
  } cases[] = {
      {"no points", {}, TFitResult::Singular},
      {"all at the origin", origin, TFitResult::Singular},
      {"on a line", line, TFitResult::Singular},
      {"on a circle", circle, TFitResult::Singular},
      {"five points", five, TFitResult::Singular},
      {"tight cluster far out", cluster, TFitResult::Singular},
      {"an undefined intensity", nan, TFitResult::NotFinite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TParaboloidCoeffs sol = kSentinel;
    EXPECT_EQ(SolveParaboloid(Accumulate(c.points), sol), c.want);
    ExpectSentinel(sol);
  }
  TCoeffMatrix square;
  // Without the right-hand column there is nothing to solve for, and the shape must be reported
  // before the zeros count as singular.
  square.Init(6, false);
  TParaboloidCoeffs sol = kSentinel;
  EXPECT_EQ(SolveParaboloid(square, sol), TFitResult::WrongShape);
  ExpectSentinel(sol);
}

TEST(Paraboloid, VertexCases) {
  struct Case {
    const char* name;
    TParaboloidCoeffs s;  // f, e, d, c, b, a
    // The ridge is -(x - y)², whose denominator 2² - 4·1·1 is 0. The far vertex would lie at x =
    // 1000 / 2e-9 = 5e11, which exists but is refused as out of range.
    TVertexResult want;
    double xm, ym;
  } cases[] = {
      // a clear maximum whose d² − 4·c·f is only 3.6e-7
      {"shallow peak", {-0.0003, 0.006, 0, -0.0003, 0.03, 1}, TVertexResult::Ok, 50, 10},
      {"plane", {0, 1, 0, 0, 2, 3}, TVertexResult::NoStationaryPoint, 0, 0},
      {"ridge", {-1, 0, 2, -1, 0, 0}, TVertexResult::NoStationaryPoint, 0, 0},
      {"far vertex", {-1e-9, 0, 0, -1e-9, 1e3, 0}, TVertexResult::OutOfRange, 0, 0},
      {"undefined", {NAN, 0, 0, -1, 0, 0}, TVertexResult::NoStationaryPoint, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The preset must survive each failure, which lets a caller keep its previous vertex.
    TPoint3D v{-398, -398, 0};
    double den = 0;
    EXPECT_EQ(ParaboloidVertex(c.s, v, den), c.want);
    if (c.want == TVertexResult::Ok) {
      EXPECT_NEAR(v.X, c.xm, 1e-9);
      EXPECT_NEAR(v.Y, c.ym, 1e-9);
    } else {
      EXPECT_EQ(v, (TPoint3D{-398, -398, 0}));
    }
  }
}

TEST(Point3D, ComparisonsAndProjections) {
  const TPoint3D p{1, 1, 1}, q{1, 1, 1.0000001};
  // A difference of 1e-7 is neither equal nor unequal: == is stricter than !=, so one cannot stand
  // for the negation of the other.
  EXPECT_FALSE(p == q);
  EXPECT_FALSE(p != q);
  EXPECT_TRUE(p == TPoint3D(1, 1, 1));
  EXPECT_TRUE(p != TPoint3D(1, 1.1, 1));
  // Projection rounds halves to the even neighbour: 2.5 gives 2, while 3.5 gives 4.
  EXPECT_EQ(TPoint3D(2.5, -2.5, 0).ProjXY(), (TIntPoint{2, -2}));
  EXPECT_EQ(TPoint3D(3.5, 0, -0.5).ProjXZ(), (TIntPoint{4, 0}));
  // Values beyond the int range stop at its ends. The lowest int is written as a difference
  // because 2147483648 itself does not fit an int.
  EXPECT_EQ(TPoint3D(3.0e10, -3.0e10, 0).ProjXY(), (TIntPoint{2147483647, -2147483647 - 1}));
  EXPECT_EQ(TPoint3D(NAN, 1, 0).ProjXY(), (TIntPoint{0, 1}));
  EXPECT_EQ(static_cast<TIntPoint>(TPoint3D(1.6, 2.4, 9)), (TIntPoint{2, 2}));
  // The conversion from an integer point is implicit and sets Z to 0; the one back needs a cast
  // here, drops Z and rounds.
  const TPoint3D fromInt = TIntPoint{3, 4};
  EXPECT_EQ(fromInt, TPoint3D(3, 4, 0));
  EXPECT_DOUBLE_EQ(fromInt.Distance({0, 0, 12}), 13.0);
  TPoint3D m{1, 2, 3};
  m.Offset(TPoint3D{1, 1, 1});
  EXPECT_EQ(m, TPoint3D(2, 3, 4));
  EXPECT_EQ(m.Subtract({2, 3, 4}).IsZero(), true);
  EXPECT_FALSE(TPoint3D(0, 0, 2e-6).IsZero());
}
