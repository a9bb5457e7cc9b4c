// The landmark tools of the Transform menu: generalized Procrustes fitting
// against R's shapes package and SciPy, and the Procrustes, landmark
// transform and Bookstein commands run on a filled sheet: where they write,
// their refusals that change nothing, and one undo step each.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <cmath>
#include <functional>

#include "numlib/svd.h"
#include "platform/numtext.h"
#include "support/workstop.h"
#include "tools/landmarkCompute.h"
#include "tools/landtransUnit.h"
#include "tools/procrustesUnit.h"
#include "tools/toolfixture.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::ToolTest;

namespace {

// Six 2D configurations of five landmarks, the last a mirror image.
const std::vector<std::vector<double>> k2D = {{0, 0, 10, 0.5, 11, 6, 5, 9, -1, 5},
                                              {1, 1, 12, 2, 12.5, 8, 6.5, 11, 0, 7.2},
                                              {0.5, -0.5, 9, -1, 10.8, 4.5, 5.5, 7.6, -0.8, 4.4},
                                              {-2, 0, 8, 3, 7, 9, 0.5, 10, -4, 5.5},
                                              {0, 0, 20, 1, 22, 12, 10, 17, -2, 10.5},
                                              {-3, 2, -13, 1.5, -14.5, 7, -8.2, 10.8, -2.2, 7.1}};

// Seven 3D configurations of six landmarks, the last a mirror image of the first.
const std::vector<std::vector<double>> k3D = {
    {0, 0, 0, 10, 0.5, 1, 11, 6, 0.5, 5, 9, 2, -1, 5, 1.5, 4, 3, 6},
    {1, 1, 0.2, 12, 2, 1.5, 12.5, 8, 0, 6.5, 11, 2.5, 0, 7.2, 2, 5, 4, 7.5},
    {0.5, -0.5, 0, 9, -1, 0.8, 10.8, 4.5, 1, 5.5, 7.6, 1.2, -0.8, 4.4, 1, 4.4, 2, 5.2},
    {-2, 0, 1, 8, 3, 0, 7, 9, 0.4, 0.5, 10, 2.2, -4, 5.5, 1.1, 2, 4.5, 6.3},
    {0, 0, 0, 20, 1, 2, 22, 12, 1, 10, 17, 4.4, -2, 10.5, 3, 8, 6, 12.5},
    {3, 2, -1, 13, 1.5, 0.4, 14.5, 7, -0.2, 8.2, 10.8, 1.1, 2.2, 7.1, 0.2, 7, 5, 5.1},
    {0, 0, 0, -10, 0.5, 1, -11, 6, 0.5, -5, 9, 2, 1, 5, 1.5, -4, 3, 6}};

// Copies zero-based rows into the 1-based layout that the fit and svd index: element [0][0] lands
// in m[1][1], and row 0 and column 0 stay zero and unused. The width comes from the first row, so
// rows must not be empty and no later row may be longer than the first. A shorter row would be
// padded with zeros, which would count as coordinates.
TarrayDD matrix(const std::vector<std::vector<double>>& rows) {
    TarrayDD m(rows.size() + 1, rows[0].size() + 1, 0.0);
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows[i].size(); ++j) m[i + 1][j + 1] = rows[i][j];
    return m;
}

// Builds labels numbered from 1, so names(3, "r") gives r1, r2, r3. The refusal tests look for
// these labels in the error text, which ties the numbering to the 1-based rows and columns of
// matrix().
TStringList names(int n, const std::string& stem) {
    TStringList out;
    for (int i = 1; i <= n; ++i) out.push_back(stem + std::to_string(i));
    return out;
}

// Runs the fit on literal rows, with both dimensions taken from the data. The options come by
// value, so a test can go on changing its own copy between calls. Whatever procrustesfit throws
// passes through to the caller, which the refusal test relies on.
ProcrustesResult fit(const std::vector<std::vector<double>>& rows, ProcrustesOptions o) {
    const int M = static_cast<int>(rows.size()), c = static_cast<int>(rows[0].size());
    return procrustesfit(matrix(rows), M, c, o, names(M, "r"), names(c, "c"));
}

// Fits all of ours onto all of theirs at once (one rotation, reflection
// allowed, and one scale, as procOPA does for the stacked sets) and returns
// the largest coordinate difference left. Both are M rows of d-dimensional
// landmarks, centred.
double commonfitdifference(const TarrayDD& ours, const std::vector<double>& theirs, int M, int c, int d) {
    // C gathers the products of our coordinates (first index) with theirs (second index), summed
    // over every landmark of every row. Because one matrix serves all rows, only a rotation shared
    // by the whole set can be taken out; a single row turned wrongly still shows up as a
    // difference.
    TarrayDD C(d + 1, d + 1, 0.0), V(d + 1, d + 1, 0.0);
    TarrayD w(d + 1, 0.0);
    double ss = 0;
    // The reference values are one flat zero-based list, row after row, while the loops count from
    // 1. With c = 10, their(2, 1) reads element 10, the first value of the second row.
    auto their = [&](int i, int j) { return theirs[static_cast<std::size_t>((i - 1) * c + j - 1)]; };
    for (int i = 1; i <= M; ++i)
        for (int l = 0; l < c / d; ++l)
            for (int a = 1; a <= d; ++a) {
                // ss is the sum of squares of our coordinates, the denominator of the
                // least-squares scale below. Coordinate a of landmark l sits in column l * d + a,
                // with l from 0 and a from 1: in 3D, landmark 1 fills columns 4 to 6.
                ss += ours[i][l * d + a] * ours[i][l * d + a];
                for (int b = 1; b <= d; ++b) C[a][b] += ours[i][l * d + a] * their(i, l * d + b);
            }
    std::int32_t err = 0;
    // The decomposition overwrites C with the left singular vectors, so from here on C no longer
    // holds the products. The singular values go to w and the right vectors to V.
    svd(C, d, d, w, V, err, {}, true);
    double trace = 0;
    for (int a = 1; a <= d; ++a) trace += w[a];
    // The sum of the singular values over our sum of squares is the scale that brings ours closest
    // to theirs in least squares. No sign is turned for a negative determinant, which is how a
    // reflection stays allowed.
    const double s = trace / ss;
    double worst = 0;
    for (int i = 1; i <= M; ++i)
        for (int l = 0; l < c / d; ++l)
            for (int b = 1; b <= d; ++b) {
                double v = 0;
                for (int a = 1; a <= d; ++a) {
                    // R is element (a, b) of the left vectors times the transposed right vectors,
                    // the best orthogonal matrix. It multiplies our row vector from the right, so
                    // v is coordinate b of the turned landmark before scaling.
                    double R = 0;
                    for (int m = 1; m <= d; ++m) R += C[a][m] * V[b][m];
                    v += ours[i][l * d + a] * R;
                }
                worst = std::max(worst, std::fabs(s * v - their(i, l * d + b)));
            }
    return worst;
}

// Root of the sum of squares of row i, measured from the origin. It equals the centroid size only
// for a centred row; an offset would make the result larger.
double centroidsize(const TarrayDD& X, int i, int c) {
    double s = 0;
    for (int j = 1; j <= c; ++j) s += X[i][j] * X[i][j];
    return std::sqrt(s);
}

// The same measure for the flat reference list, with i and j still counted from 1.
double centroidsize(const std::vector<double>& X, int i, int c) {
    double s = 0;
    for (int j = 1; j <= c; ++j) s += X[static_cast<std::size_t>((i - 1) * c + j - 1)] * X[static_cast<std::size_t>((i - 1) * c + j - 1)];
    return std::sqrt(s);
}

// Passes when both sets agree up to one common rotation or reflection and one common scale. The
// coordinate tolerance is relative to the size of the first reference row, so tol means the same
// whatever scale the reference uses. The size ratios to row 1 are free of the common scale and
// name the row that is off; they get ten times the tolerance.
void expectsameshapes(const ProcrustesResult& r, const std::vector<double>& theirs, int M, int c, int d, double tol) {
    const double size = centroidsize(theirs, 1, c);
    EXPECT_LT(commonfitdifference(r.X, theirs, M, c, d), tol * size);
    for (int i = 2; i <= M; ++i)
        EXPECT_NEAR(centroidsize(r.X, i, c) / centroidsize(r.X, 1, c), centroidsize(theirs, i, c) / centroidsize(theirs, 1, c),
                    tol * 10)
            << "row " << i;
}

}  // namespace

// Checks the planar fit with reflections allowed, then forbidden, then allowed again with the
// principal axes turned on. The sixth configuration is mirrored, so the two references differ most
// in their last ten values: without mirroring that row cannot match the others and comes out much
// smaller.
TEST(ProcrustesFit, TwoDimensionsAgainstShapes) {
    // R: A <- array of the six configurations (k x 2 x n);
    //    g <- shapes::procGPA(A, scale = TRUE, reflect = mirror, tol1 = 1e-12, tol2 = 1e-12); g$rotated,
    //    listed row by row (x1, y1, x2, ...).
    const std::vector<double> mirrored = {-5.81407670236088, -5.38706703685704, 6.38455456472546, -4.03440293191768, 7.20063790573449, 2.7693065084233, -0.363031366959276, 5.99548088922028, -7.40808440113979, 0.65668257113114, -5.83102814486711, -5.80840768218299, 6.57654106689233, -4.01750441107849, 6.78459747408814, 2.8127510888227, -0.195091771107923, 5.8542944755361, -7.33501862500544, 1.15886652890268, -5.17118503154222, -5.38663095207859, 5.94021324900566, -4.42865837541651, 7.23401538890811, 3.04004071293129, -0.221089575787375, 6.05657336364207, -7.78195403058417, 0.718675250921746, -5.87527144885943, -5.67283019525519, 6.70086389795642, -4.34324765893645, 6.85540869599721, 3.02311185610894, -0.657830536332938, 5.67046851188238, -7.02317060876126, 1.32249748620032, -5.8404483285858, -5.43563945296996, 6.48739717609471, -3.96587057296267, 7.25625130302019, 2.92297863626606, -0.378805575186137, 5.50483152834213, -7.52439457534296, 0.973699861324435, -5.57891463419325, -5.23007197104891, 6.42696799714886, -4.20118889961001, 7.32184910439297, 2.60112306370619, -0.808209327664374, 6.10865920700682, -7.3616931396842, 0.721478599945909};
    const std::vector<double> unmirrored = {-6.26440474099113, -5.80441038622602, 6.87915102648771, -4.34686486900751, 7.75839397259191, 2.9838832075225, -0.391202181679643, 6.45990243514861, -7.98193807640885, 0.707489612562425, -6.27625195129786, -6.25217642270142, 7.07893550331729, -4.32419765961325, 7.30272277172548, 3.02774114409828, -0.210129534841681, 6.30142678881498, -7.89527678890323, 1.24720614940141, -5.56242939776702, -5.79192423730738, 6.38742440568936, -4.76400134705584, 7.7803918472465, 3.26787404614902, -0.236504149167694, 6.51353374899309, -8.36888270600114, 0.774517789221113, -6.30955568653269, -6.11269914853875, 7.21574597942182, -4.65975058899113, 7.36865106268912, 3.26426402964663, -0.717868990483673, 6.09833364848797, -7.55697236509458, 1.40985205939528, -6.29778549611782, -5.86940103430365, 7.00284924185858, -4.27433455384547, 7.8273077927237, 3.15929827254413, -0.412833377440315, 5.93942412727152, -8.11953816102414, 1.04501318833347, -3.09182760835073, 1.51493282678259, 2.2119983266426, 2.65676004244377, 3.49507797728378, -0.153224121985445, 0.458413391595258, -2.73619589386502, -3.07366208717091, -1.28227285337589};
    ProcrustesOptions o;
    // The mirror option is left as constructed for the first comparison, so this also holds its
    // default to allowing reflections.
    o.major = false;
    expectsameshapes(fit(k2D, o), mirrored, 6, 10, 2, 1e-6);
    o.mirror = false;
    expectsameshapes(fit(k2D, o), unmirrored, 6, 10, 2, 1e-6);
    // Turning the cloud onto its principal axes changes no shape.
    o.major = true;
    // Mirroring was switched off for the second comparison and has to come back on, since this
    // last fit is held against the mirrored reference.
    o.mirror = true;
    expectsameshapes(fit(k2D, o), mirrored, 6, 10, 2, 1e-6);
}

// The spatial counterpart: seven rows of 18 columns, six landmarks of three coordinates. The
// tolerance is a hundred times wider than in the plane, because our fit stops on its own coarser
// rule while the reference was iterated to 1e-12.
TEST(ProcrustesFit, ThreeDimensionsAgainstShapes) {
    // R: the seven configurations as A (k x 3 x n);
    //    shapes::procGPA(A, scale = TRUE, reflect = TRUE, tol1 = 1e-12, tol2 = 1e-12)$rotated
    const std::vector<double> theirs = {-5.67495494852084, -4.96416175404972, -2.01476353186364, 6.35185144411559, -3.85921035478757, -1.15052603957996, 7.26357436693543, 2.79854408887543, -1.82554971336598, -0.0469847885344759, 6.12131805221633, 0.157826913334198, -7.07573129346402, 1.01075518993111, -0.213452297347099, -0.817754780531681, -1.10724522218557, 5.04646466882248, -5.43573206162934, -5.11199432711886, -2.18877135890904, 6.4354841232126, -3.62559026538144, -0.825765636419044, 6.75991325279631, 2.86738918462611, -2.51891791597121, 0.167514883251852, 5.92950855654835, 0.171885748286575, -6.73284292164097, 1.58181379414679, -0.30697624941667, -1.19433727599046, -1.64112694282094, 5.66854541242939, -5.24504372732396, -4.95857449489785, -1.77259100464693, 5.82061873275953, -4.26266412718811, -1.37017166290754, 7.27961270773071, 3.10007502002284, -1.0658244181001, -0.00802510869475468, 6.23927522031991, -0.322565208353117, -7.6150232354485, 1.11832072992488, -0.226362223283523, -0.232139369023029, -1.23643234818167, 4.75751451729121, -5.77727523823081, -5.1818209806906, -1.31950591507975, 6.55257335812091, -4.1926240605935, -1.82005124309289, 6.85686540363951, 2.97793278672482, -1.30762204924219, -0.503167434254772, 5.73512791887017, 0.424024269143362, -6.72944825116034, 1.6605043526131, -1.23189986700297, -0.399547838114492, -0.999120016923999, 5.25505480527444, -5.65711319881411, -5.01460310352761, -2.06622867317755, 6.41404452703862, -3.78480358273879, -1.18756611999788, 7.27115217639508, 2.90360020098015, -1.94534370179281, -0.0712445739209577, 5.60059550447875, 0.244780475598016, -7.13753307243818, 1.29888760440127, -0.337970105666586, -0.819305858260449, -1.00367662359376, 5.2923281250368, -5.52821724705343, -4.84554713770356, -1.98929898412206, 6.40266174718666, -4.06330943756799, -1.21316653501763, 7.34788428059265, 2.63451667243338, -1.84526221737958, -0.455196921914666, 6.18269349919329, 0.373959318317238, -7.06540149675791, 1.00922766580445, -0.312162392316245, -0.701730362053296, -0.917581262159571, 4.98593081051827, -5.67495495300575, -4.96416175370729, -2.0147635200748, 6.35185144253503, -3.85921034541065, -1.15052607975904, 7.26357435588795, 2.79854410105957, -1.82554973864406, -0.0469847936699041, 6.12131805171904, 0.157826931092833, -7.07573129540999, 1.01075518377039, -0.213452262012987, -0.817754756337321, -1.10724523743107, 5.04646466939805};
    ProcrustesOptions o;
    o.threeD = true;
    o.major = false;
    const ProcrustesResult r = fit(k3D, o);
    expectsameshapes(r, theirs, 7, 18, 3, 1e-4);
    // The mirror image of the first row lands on it, as far as the fit's
    // stopping rule (sums of squares within 0.01) takes it.
    for (int j = 1; j <= 18; ++j) EXPECT_NEAR(r.X[7][j], r.X[1][j], 1e-5) << j;
}

// Fits pairs of configurations and compares the remaining disparity with SciPy. The measure uses
// only the angle between the two fitted rows, so neither their final sizes nor the common
// orientation affects it.
TEST(ProcrustesFit, TwoShapesAgainstSciPy) {
    // scipy.spatial.procrustes(a, b)[2] for the first and the mirrored last
    // configuration, and for the first two: 1 - cos^2 of the angle between
    // the fitted configurations.
    const struct {
        // Zero-based index into k2D: 5 is the mirrored sixth configuration, 1 the second one. In
        // the result the pair is rows 1 and 2 whichever was chosen.
        int second;
        double disparity;
    } cases[] = {{5, 0.0013660122715807997}, {1, 0.002568269287418549}};
    for (const auto& c : cases) {
        ProcrustesOptions o;
        const ProcrustesResult r = fit({k2D[0], k2D[static_cast<std::size_t>(c.second)]}, o);
        double ab = 0;
        for (int j = 1; j <= 10; ++j) ab += r.X[1][j] * r.X[2][j];
        // Dividing by both sizes removes the scale each row was given. Perfectly matching shapes
        // give a cosine of 1 and a disparity of 0.
        const double cosine = ab / (centroidsize(r.X, 1, 10) * centroidsize(r.X, 2, 10));
        EXPECT_NEAR(1 - cosine * cosine, c.disparity, 1e-10);
    }
}

// Covers two limits of the scaling: copies of one configuration must coincide and come out with
// size 1, and with keepsize each row must return at the size it had before the fit.
TEST(ProcrustesFit, IdenticalRowsAndKeptSizes) {
    ProcrustesOptions o;
    o.major = false;
    const std::vector<std::vector<double>> same(3, k2D[1]);
    ProcrustesResult r = fit(same, o);
    for (int i = 2; i <= 3; ++i)
        for (int j = 1; j <= 10; ++j) EXPECT_NEAR(r.X[i][j], r.X[1][j], 1e-12);
    EXPECT_NEAR(centroidsize(r.X, 1, 10), 1, 1e-12);
    // Keep size: every row has its centroid size from before, centred.
    o.keepsize = true;
    o.major = true;
    r = fit(k2D, o);
    for (int i = 1; i <= 6; ++i) {
        // r.size holds the size of each row before fitting. centroidsize measures from the origin,
        // so a row returned at the right size but off centre would fail here too.
        EXPECT_NEAR(centroidsize(r.X, i, 10), r.size[i], 1e-9 * r.size[i]);
        double mx = 0;
        // Odd columns 1, 3, 5, 7 and 9 are the x coordinates; their sum is zero when the row is
        // centred.
        for (int l = 1; l <= 5; ++l) mx += r.X[i][2 * l - 1];
        EXPECT_NEAR(mx, 0, 1e-9);
    }
}

// Each bad input must throw a StelkError whose text tells the user what is wrong and, where one
// row is to blame, which row it is.
TEST(ProcrustesFit, RefusalsNameTheRow) {
    // An accepted input gives an empty string, so a refusal that fails to come shows up as a
    // mismatch with the expected text.
    auto refusal = [](const std::vector<std::vector<double>>& rows, ProcrustesOptions o) {
        try {
            fit(rows, o);
        } catch (const StelkError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    ProcrustesOptions two, three;
    three.threeD = true;
    // Three columns fall below the minimum of four. The next two cases have enough columns but
    // five divides neither into pairs nor into triples, and the single row after them fails the
    // minimum of two rows.
    EXPECT_EQ(refusal({{1, 2, 3}, {4, 5, 6}}, two), "At least 2 rows and 4 columns required");
    EXPECT_EQ(refusal({{1, 2, 3, 4, 5}, {4, 5, 6, 7, 8}}, two), "Wrong number of columns");
    EXPECT_EQ(refusal({{1, 2, 3, 4, 5}, {4, 5, 6, 7, 8}}, three), "Wrong number of columns");
    EXPECT_EQ(refusal({k2D[0]}, two), "At least 2 rows and 4 columns required");
    std::vector<std::vector<double>> rows = k2D;
    // Zero-based [2][3] is row r3, column c4 in the 1-based labels.
    rows[2][3] = MISSING;
    EXPECT_EQ(refusal(rows, two), "Missing value in row r3, column c4");
    rows = k2D;
    // All five landmarks sit at (2.5, 2.5), so the centred row has size zero and there is nothing
    // to scale or turn. Only the row label is looked for, which leaves the rest of the wording
    // free to change.
    rows[3] = std::vector<double>(10, 2.5);
    EXPECT_NE(refusal(rows, two).find("row r4"), std::string::npos);
    std::vector<std::vector<double>> rows3 = k3D;
    // The same degenerate case in space: all six landmarks of the second row are put at (1, 1, 1).
    for (int l = 0; l < 6; ++l) rows3[1][static_cast<std::size_t>(3 * l)] = rows3[1][static_cast<std::size_t>(3 * l + 1)] = rows3[1][static_cast<std::size_t>(3 * l + 2)] = 1;
    EXPECT_NE(refusal(rows3, three).find("row r2"), std::string::npos);
}

namespace {

// Fixture that lays k2D out on the sheet for the commands. Sheet columns 4 to 13 are c1 to c10 and
// sheet rows 3 to 8 are r1 to r6, so a cell's landmark column is its sheet column less 3 and its
// configuration its sheet row less 2. Expected labels and values in the tests rest on this offset.
class LandmarkTools : public ToolTest {
public:
    // The rows of k2D from grid row 3 on, columns 4..13, with names.
    void fill2D() {
        for (int j = 0; j < 10; ++j) {
            name(4 + j, "c" + std::to_string(j + 1));
            for (std::size_t i = 0; i < k2D.size(); ++i)
                sheet().setCell(4 + j, 3 + static_cast<int>(i), formatShortest(k2D[i][static_cast<std::size_t>(j)]));
        }
        // Column 3 carries the row names that refusals quote, such as r3 for sheet row 5.
        for (std::size_t i = 0; i < k2D.size(); ++i) sheet().setCell(3, 3 + static_cast<int>(i), "r" + std::to_string(i + 1));
    }
    // A value typed into the landmarks, as a user edits the sheet.
    void typed() {
        // Goes through the table model's edit role rather than setCell, so the change arrives by
        // the route of a user's edit after a window has already taken its data.
        TSheetTableModel* m = form->mainGrid->sheetModel();
        m->setData(m->cellIndex(5, 4), "8", Qt::EditRole);
    }
    const QString refusedtext =
        "The data sheet has changed since this window took its data; nothing was changed. "
        "Open the window again to work on the sheet as it is now.";
};

}  // namespace

// Sheet rows 3, 5, 6 and 8 are configurations 0, 2, 3 and 5 of k2D, and the expected values come
// from fitting just those four. The expected options are the defaults, so the window's initial
// settings must agree with them.
TEST_F(LandmarkTools, ProcrustesWritesPickedRowsWithSizesAndUndoesInOneStep) {
    fill2D();
    settle();
    const std::string before = dump();
    pickRows({3, 5, 6, 8});
    auto* w = new TprocrustesForm(form.get());
    w->execute();
    ASSERT_TRUE(w->isVisible());
    w->addsizeCheck->setChecked(true);
    showSheet(2);  // the result still goes to the sheet the data came from
    w->computeButtonClick();
    EXPECT_TRUE(messages().isEmpty()) << messages().join("|").toStdString();
    ProcrustesOptions o;
    const ProcrustesResult want = fit({k2D[0], k2D[2], k2D[3], k2D[5]}, o);
    // The size column is inserted at column 4, which pushes the landmarks to columns 5 to 14. Rows
    // 1 and 2 of the new column hold its headings.
    EXPECT_EQ(cell(4, 1, 1), "-");
    EXPECT_EQ(cell(4, 2, 1), "Size");
    const int rows[] = {3, 5, 6, 8};
    for (int i = 1; i <= 4; ++i) {
        const int row = rows[i - 1];
        EXPECT_NEAR(number(4, row, 1), want.size[i], 1e-6 * want.size[i]);
        for (int j = 1; j <= 10; ++j) EXPECT_NEAR(number(4 + j, row, 1), want.X[i][j], 1e-7) << row << " " << j;
    }
    // The rows that were not picked moved right with their columns, unchanged.
    EXPECT_EQ(cell(5, 4, 1), "1");
    // A row that was not picked has no size, and its new cell stays empty. Below, r5's last value
    // 10.5 has moved from column 13 to 14.
    EXPECT_EQ(cell(4, 4, 1), "");
    EXPECT_EQ(cell(14, 7, 1), "10.5");
    // Seven significant digits with two exponent digits.
    EXPECT_LE(cell(5, 3, 1).size(), 14u);
    showSheet(1);
    // One undo must take back both the inserted column and the written values.
    form->undo();
    EXPECT_EQ(dump(1), before);
}

// On a large selection the fit and the writing show how far they are, and
// Stop in either leaves the sheet and its history as they were; the same
// fit run through writes every row.
TEST_F(LandmarkTools, ProcrustesStopLeavesTheSheetAsItWas) {
    constexpr int kRows = 30000;
    sheet().setRowCount(kRows + 3);
    for (int r = 3; r < kRows + 3; ++r) {
        const std::vector<double>& row = k2D[static_cast<std::size_t>(r % 6)];
        // The six configurations repeat down the sheet, with an offset that grows with the column
        // and cycles over seven rows, at most 6 * 0.01 * 9 = 0.54. The rows therefore vary beyond
        // plain copies, and the fit has real work to do.
        for (int j = 0; j < 10; ++j) sheet().setCell(4 + j, r, formatShortest(row[static_cast<std::size_t>(j)] + (r % 7) * 0.01 * j));
    }
    select(4, 3, 13, kRows + 2);
    settle();
    const std::string before = dump();
    const std::vector<int> hist = history();
    // Both runs compare with the text and history saved before the first, so anything left behind
    // by either stop fails the test.
    for (const int stopat : {0, 70}) {
        SCOPED_TRACE(stopat);
        auto* w = new TprocrustesForm(form.get());
        w->execute();
        stelk::test::runstopped([w] { w->computeButtonClick(); }, stopat);
        // Compared as a plain truth value, because EXPECT_EQ would print both dumps of 30000 rows
        // on failure.
        EXPECT_TRUE(dump() == before);
        EXPECT_EQ(history(), hist);
    }
    // Stopping is the user's own choice and must not raise a message.
    EXPECT_TRUE(messages().isEmpty()) << messages().join("|").toStdString();
    auto* w = new TprocrustesForm(form.get());
    w->execute();
    {
        // The bar follows the passes of the fit as they converge, not the
        // bound on their number: no quarter of the work goes by unreported.
        stelk::test::ProgressSeen seen;
        w->computeButtonClick();
        ASSERT_FALSE(seen.values.empty());
        EXPECT_LE(seen.largeststep(), 25) << ::testing::PrintToString(seen.values);
    }
    EXPECT_TRUE(dump() != before);
    EXPECT_NE(history(), hist);
}

TEST_F(LandmarkTools, ProcrustesWritesColumnsPickedOneByOneIntoTheirOwnColumns) {
    // c1..c4 in sheet columns 4..7, a column that is not picked, c5..c10 in 9..14.
    const int cols[10] = {4, 5, 6, 7, 9, 10, 11, 12, 13, 14};
    for (int j = 0; j < 10; ++j) {
        name(cols[j], "c" + std::to_string(j + 1));
        for (std::size_t i = 0; i < k2D.size(); ++i)
            sheet().setCell(cols[j], 3 + static_cast<int>(i), formatShortest(k2D[i][static_cast<std::size_t>(j)]));
    }
    // The gap column gets numbers of its own, so results written as one unbroken block from column
    // 4 would overwrite them and be noticed.
    column(8, 3, {"99", "98", "97", "96", "95", "94"});
    settle();
    pickColumns({4, 5, 6, 7, 9, 10, 11, 12, 13, 14});
    auto* w = new TprocrustesForm(form.get());
    w->execute();
    w->computeButtonClick();
    EXPECT_TRUE(messages().isEmpty()) << messages().join("|").toStdString();
    // No size column is asked for, so nothing is inserted and each landmark column keeps its
    // place; cols maps it back to its sheet column.
    const ProcrustesResult want = fit(k2D, ProcrustesOptions{});
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 10; ++j) EXPECT_NEAR(number(cols[j - 1], 2 + i), want.X[i][j], 1e-7) << i << " " << j;
    EXPECT_EQ(cell(8, 3), "99");
    EXPECT_EQ(cell(8, 8), "94");
}

TEST_F(LandmarkTools, ProcrustesRefusalsChangeNothing) {
    fill2D();
    // Column 8, row 5 is c5 of r3, which the message must name.
    sheet().setCell(8, 5, "?");
    settle();
    select(4, 3, 13, 8);
    expectRefused(
        [&] {
            auto* w = new TprocrustesForm(form.get());
            w->execute();
            w->computeButtonClick();
        },
        "Missing value in row r3, column c5");
    // The unreadable cell gets a number again, so the missing-value refusal cannot hide the next
    // one: row 7, which is r5, now has all its landmarks at (3, 3).
    sheet().setCell(8, 5, "2");
    for (int j = 4; j <= 13; ++j) sheet().setCell(j, 7, "3");
    settle();
    // Drops the message of the first refusal; otherwise the count of one below would include it.
    dialogs().clear();
    auto* w = new TprocrustesForm(form.get());
    w->execute();
    const std::string before = dump();
    w->computeButtonClick();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains("row r5")) << messages()[0].toStdString();
    EXPECT_EQ(dump(), before);
}

TEST_F(LandmarkTools, ThreeDimensionsKeepMirroringOn) {
    fill2D();
    select(4, 3, 13, 8);
    auto* w = new TprocrustesForm(form.get());
    w->execute();
    // Unchecked first, so that choosing 3D has something to force. Going back to 2D frees the box
    // but leaves it checked; the earlier choice is not restored.
    w->mirrorCheck->setChecked(false);
    w->Radio3D->setChecked(true);
    EXPECT_TRUE(w->mirrorCheck->isChecked());
    EXPECT_FALSE(w->mirrorCheck->isEnabled());
    w->Radio2D->setChecked(true);
    EXPECT_TRUE(w->mirrorCheck->isChecked());
    EXPECT_TRUE(w->mirrorCheck->isEnabled());
    // 10 columns are no whole number of 3D landmarks.
    w->Radio3D->setChecked(true);
    w->computeButtonClick();
    EXPECT_EQ(messages(), QStringList{"Wrong number of columns"});
}

TEST_F(LandmarkTools, TransformTurnsAboutTheCommonCentre) {
    fill2D();
    sheet().setCell(6, 4, "");  // x2 of r2 takes its column's mean
    settle();
    // Runs one rotation and flip in a new window and returns the 60 cells row by row, so index i
    // is row i / 10 and column i % 10. The undo at its end gives each run the same starting sheet,
    // which makes the results comparable.
    auto run = [&](QRadioButton* LandtransPick(TlandtransForm*), double angle, QRadioButton* Flip(TlandtransForm*)) {
        select(4, 3, 13, 8);
        auto* w = new TlandtransForm(form.get());
        w->execute();
        LandtransPick(w)->setChecked(true);
        w->rotNumber->setValue(angle);
        Flip(w)->setChecked(true);
        w->computeButtonClick();
        std::vector<double> out;
        for (int r = 3; r <= 8; ++r)
            for (int c = 4; c <= 13; ++c) out.push_back(number(c, r));
        form->undo();
        return out;
    };
    auto none = [](TlandtransForm* w) { return w->flipnoneRadio; };
    const std::vector<double> minus90 = run([](TlandtransForm* w) { return w->rotm90Radio; }, 0, none);
    const std::vector<double> arb90 = run([](TlandtransForm* w) { return w->rotarbRadio; }, 90, none);
    // A half turn takes (x, y) to (-x, -y) and the top flip then gives (-x, y), the same as the
    // left-right flip alone.
    const std::vector<double> half = run([](TlandtransForm* w) { return w->rot180Radio; }, 0,
                                         [](TlandtransForm* w) { return w->fliptopRadio; });
    const std::vector<double> lr = run([](TlandtransForm* w) { return w->rot0Radio; }, 0,
                                       [](TlandtransForm* w) { return w->flipleftRadio; });
    double sx = 0;
    for (std::size_t i = 0; i < arb90.size(); ++i) {
        EXPECT_NEAR(arb90[i], minus90[i], 1e-5) << i;  // both rounded to 7 digits
        EXPECT_NEAR(half[i], lr[i], 1e-12) << i;
        // Ten values per row make the even indices the x coordinates. Their sum over all rows
        // vanishes because the common centre becomes the origin.
        if (i % 2 == 0) sx += lr[i];
    }
    EXPECT_NEAR(sx, 0, 1e-4);
    // The filled cell: the mean of x2 over the other rows, less the centre, mirrored.
    const double mean = (10 + 9 + 8 + 20 - 13) / 5.0;
    double cx = 0;
    for (const auto& r : k2D)
        for (int l = 0; l < 5; ++l) cx += r[static_cast<std::size_t>(2 * l)];
    // The x values of k2D add up to 100.6. Replacing the emptied 12 by the mean 6.8 leaves 95.4,
    // and over 30 landmarks the centre is 3.18. Index 12 is c3 of r2, so the mirrored value
    // expected there is -(6.8 - 3.18) = -3.62.
    cx = (cx - 12 + mean) / 30;
    EXPECT_NEAR(lr[12], -(mean - cx), 1e-5);
    EXPECT_FALSE(TlandtransForm(nullptr).rotNumber->isEnabled());
}

// Bookstein coordinates move each row so that landmark 1 lies at (0, 0) and landmark 2 at (1, 0).
// Seven columns are selected, which leaves a column without a partner after three landmarks; it
// must keep its value, 5 in the first row.
TEST_F(LandmarkTools, BooksteinBaselineAndRefusals) {
    fill2D();
    column(14, 3, {"7", "7", "7", "7", "7", "7"});
    settle();
    const std::string before = dump();
    select(4, 3, 10, 8);  // three landmarks and a seventh column
    form->MenuItemBooksteinClick();
    EXPECT_TRUE(messages().isEmpty());
    for (int r = 3; r <= 8; ++r) {
        EXPECT_EQ(number(4, r), 0);
        EXPECT_EQ(number(5, r), 0);
        EXPECT_NEAR(number(6, r), 1, 1e-15);
        EXPECT_NEAR(number(7, r), 0, 1e-15);
    }
    // Landmark 3 of row 1: ((10, 0.5) . (11, 6)) / 100.25 and (10 * 6 - 0.5 * 11) / 100.25.
    EXPECT_NEAR(number(8, 3), (10 * 11 + 0.5 * 6) / 100.25, 1e-14);
    // With the baseline (10, 0.5) of squared length 100.25, landmark 3 at (11, 6) becomes 113 /
    // 100.25, about 1.127, along it and 54.5 / 100.25, about 0.544, across it.
    EXPECT_NEAR(number(9, 3), (10 * 6 - 0.5 * 11) / 100.25, 1e-14);
    EXPECT_EQ(cell(10, 3), "5");
    form->undo();
    EXPECT_EQ(dump(), before);

    // Five columns hold only two landmarks and a spare, which leaves nothing beyond the baseline
    // to describe.
    select(4, 3, 8, 8);
    expectRefused([&] { form->MenuItemBooksteinClick(); }, "At least six columns (three landmarks) must be selected");
    // Puts landmark 2 of r3 onto its landmark 1 at (0.5, -0.5). The baseline length is then zero
    // and would be divided by, and this one row makes the command refuse the whole selection.
    sheet().setCell(6, 5, "0.5");
    sheet().setCell(7, 5, "-0.5");
    settle();
    select(4, 3, 13, 8);
    expectRefused([&] { form->MenuItemBooksteinClick(); },
                  "The first two landmarks of row r3 coincide, so they give no baseline; nothing was changed");
}

TEST_F(LandmarkTools, AWindowWhoseSheetChangedSinceItTookItsDataWritesNothing) {
    // A value typed after the window took its landmarks may stand where the
    // results would go: the write is refused and the sheet stays as typed.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"Procrustes",
         [this] {
             auto* w = new TprocrustesForm(form.get());
             w->execute();
             // The order matters: execute takes the landmarks, the edit follows, and only then is
             // the result asked for.
             typed();
             expectRefused([w] { w->computeButtonClick(); }, refusedtext);
         }},
        {"Landmark transformations",
         [this] {
             auto* w = new TlandtransForm(form.get());
             w->execute();
             w->rot90Radio->setChecked(true);
             typed();
             expectRefused([w] { w->computeButtonClick(); }, refusedtext);
         }},
    };
    for (const auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        // The framework has prepared the fixture once for the whole test; preparing it again gives
        // each case its own start, since the previous one left an edited sheet. The cases reach
        // form through this when they run, so they see the current one.
        SetUp();
        fill2D();
        select(4, 3, 13, 8);
        settle();
        run();
    }
}
