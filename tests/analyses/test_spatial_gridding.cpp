// Gridding: the trend plane against R's lm, the four interpolators and their
// jackknife against gstat and SciPy (the cubic model against a NumPy solve
// of the ordinary kriging system), and the edge cases of the methods.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analyses/spatial/griddingCompute.h"
#include "numlib/nlmessage.h"
#include "support/testdialogs.h"

using namespace stelk;

namespace {

// Twelve points; the references below use these exact values.
const std::vector<double> fx = {12.3, 45.1, 78.9, 23.4, 56.7, 89.0, 34.5, 67.8, 5.6, 90.1, 50.2, 15.9};
const std::vector<double> fy = {8.7, 15.2, 22.3, 40.1, 45.6, 55.5, 70.2, 75.8, 88.8, 92.3, 30.4, 60.6};
const std::vector<double> fz = {3.1, 4.9, 6.0, 3.7, 5.9, 7.4, 4.6, 6.2, 4.8, 8.9, 4.3, 3.8};

GridPoints makepoints(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z) {
    const int n = static_cast<int>(x.size());
    TarrayDD a(static_cast<std::size_t>(n) + 1, 4);
    std::vector<std::string> names;
    for (int i = 1; i <= n; ++i) {
        a[i][1] = x[static_cast<std::size_t>(i - 1)];
        a[i][2] = y[static_cast<std::size_t>(i - 1)];
        a[i][3] = z[static_cast<std::size_t>(i - 1)];
        names.push_back("p" + std::to_string(i));
    }
    return gridpoints(a, n, names);
}

GridPoints fixture() {
    GridPoints p = makepoints(fx, fy, fz);
    EXPECT_TRUE(gridtrend(p));
    return p;
}

// R: coef(lm(z ~ x + y))
constexpr double b0 = 1.930933496984517994, b1 = 0.046163895240402944, b2 = 0.023350057302685905;

// The 4 x 5 grid's residual part, node (i, j) at 5 (i - 1) + j - 1.
std::vector<double> residualgrid(const GriddingResult& r, int M, int N) {
    std::vector<double> out;
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= N; ++j)
            out.push_back(r.grd[i][j] - (b0 + b1 * gridnodex(r.ext, j, N) + b2 * gridnodey(r.ext, i, M)));
    return out;
}

GriddingOptions options(GridMethod m) {
    GriddingOptions o;
    o.method = m;
    o.rows = 4;
    o.cols = 5;
    o.semi = {0.1, 1.2, 60};
    o.crossval = true;
    return o;
}

}  // namespace

TEST(GriddingCompute, TrendPlaneAndResidualsAgreeWithLm) {
    const GridPoints p = fixture();
    EXPECT_NEAR(p.b0, b0, 1e-12);
    EXPECT_NEAR(p.b1, b1, 1e-14);
    EXPECT_NEAR(p.b2, b2, 1e-14);
    // R: residuals(lm(z ~ x + y))
    const double resid[12] = {0.398105093025163614,  0.532153956672484996,  -0.093971109302206493,
                              -0.247505943447651588, 0.286811029882158230,  0.064551646320552977,
                              -0.562761905426970577, -0.630779937827428805, 0.537063601190716833,
                              0.654489252817269329,  -0.658202780054397363, -0.279952903849690959};
    for (int k = 1; k <= 12; ++k) {
        EXPECT_NEAR(p.z[k], resid[k - 1], 1e-13);
        EXPECT_EQ(p.zorg[k], fz[static_cast<std::size_t>(k - 1)]);
    }
    // The pairs, binned as they are yielded, against a table of the 66
    // pairs made here from the residuals of R, and the largest separation
    // (of two corners of the hull) against that of the table.
    TarrayD d(1, 0.0), s(1, 0.0);
    for (int i = 2; i <= 12; ++i)
        for (int k = 1; k < i; ++k) {
            const double dx = p.x[i] - p.x[k], dy = p.y[i] - p.y[k];
            d.storage().push_back(std::sqrt(dx * dx + dy * dy));
            s.storage().push_back(0.5 * std::pow(resid[i - 1] - resid[k - 1], 2));
        }
    double maxx = 0;
    TarrayD bd, bs;
    calcbins(d, s, 66, 10, maxx, bd, bs);
    const SemiPairs pairs = gridpairs(p);
    EXPECT_EQ(pairs.n, 12);
    EXPECT_EQ(pairs.maxx, maxx);
    const SemiBins bins = binpairs(pairs.n, 10, pairs.maxx, pairs.row);
    for (int j = 1; j <= 10; ++j) {
        EXPECT_NEAR(bins.bindvec[j], bd[j], 1e-12) << j;
        EXPECT_NEAR(bins.binsvec[j], bs[j], 1e-13) << j;
    }
}

TEST(GriddingCompute, KrigingAgainstGstatAndByHand) {
    // gstat: krige(r ~ 1, d, nodes, model = vgm(1.2, m, 60, 0.1)) with r the
    // lm residuals, var1.pred and sqrt(var1.var); krige.cv(r ~ 1, d, model =
    // ..., nfold = 12)$var1.pred. Cubic (not in gstat): numpy.linalg.solve
    // of the variogram system with 0 on its diagonal.
    struct Case {
        int model;
        std::vector<double> pred, se, cv;
    };
    const std::vector<Case> cases = {
        {0,
         {0.4723561204170110273, 0.0778255243086813098, -0.2506061818093971438, -0.0492654431673429649,
          0.5781214026574716947, 0.0295252814953922971, -0.3577962326451168407, -0.4571314353418984844,
          -0.2770594315956524389, 0.1606123398964970639, -0.0194228035874037253, -0.1609274370994126513,
          -0.3167268022640219449, -0.0261450654849375297, 0.0090644866824368120, 0.3483981013204864308,
          0.3859386814615877181, 0.3646993942632973940, 0.0594194026503109540, 0.0027248432817362639},
         {0.72820166243694295, 0.97734034699678352, 1.04956722756181176, 0.92073926537912265, 0.61157181695031382,
          0.85469654296813224, 0.67648961590762968, 0.78690631306432679, 0.74683061990552913, 0.78074295695161600,
          0.96145811163839479, 0.63897343782005001, 0.63237570973493662, 0.77420607397079111, 0.88940142376945486,
          0.81042678221989339, 0.82372587558574140, 0.80699732210998465, 0.94733696590971339, 1.04385794719480751},
         {0.179043572366303583, -0.291265114146767867, 0.136800225541401865, -0.131190479674728105,
          -0.653773614140336745, 0.082972371316892751, -0.176569259679761087, 0.295481410928194965,
          -0.059372460533203657, -0.231015108207379805, 0.351926154512391842, -0.117439982274609361}},
        {1,
         {0.429319947730226303, 0.077866161177035514, -0.113558335005427335, 0.033130472275393619,
          0.538748175300352461, 0.033233620119732188, -0.340728913348531726, -0.358616298776411435,
          -0.254227137230781941, 0.117903805903323028, 0.056464858096171466, -0.154047895873383633,
          -0.300547174592690314, -0.048918771960181406, 0.045589911932558791, 0.349621700860704654,
          0.360492547153798526, 0.361654790027635398, 0.132851946673002097, 0.113155824167617797},
         {0.63947753595638424, 0.78591922736955577, 0.82462261394238356, 0.74992815398596047, 0.55430844188680295,
          0.70677043939703565, 0.58464077122401614, 0.65962787143299129, 0.63185221180464823, 0.65867908554837717,
          0.77582717691882430, 0.55995763448195324, 0.55349559805180515, 0.64982166569558697, 0.73508025416057599,
          0.69884231607775127, 0.68968393380387505, 0.67861021649496378, 0.77799855974818566, 0.87644510375591966},
         {0.166788257231145209, -0.226354852562675096, 0.142018072889636804, -0.092460435765947924,
          -0.496257298256900903, 0.031429394146619383, -0.128193638305823809, 0.174631581049236623,
          -0.200863494606430826, -0.211161454445380009, 0.237464259946532585, -0.104100797933736167}},
        {2,
         {0.5438475455366287292, 0.0294147329497690957, -0.2399496007370679473, 0.0006868356380556051,
          0.5461755009130634386, 0.0751143060953379238, -0.3612229410011281727, -0.5240940216158515019,
          -0.2779940327195499217, 0.1989467131271875910, 0.0335153874014367803, -0.1435243368899786764,
          -0.1938599615613633143, -0.1228949233592185886, 0.0378659680322258052, 0.4338311854869245643,
          0.4438017583537487987, 0.3806008179876277930, 0.2277096907750283949, 0.1071706465709384992},
         {0.46732410297987143, 0.51415658884354742, 0.55344251140166856, 0.47894296646659257, 0.44379808828247719,
          0.44925107654987367, 0.37172693616555719, 0.38341811321737540, 0.38088214756958366, 0.41991107821537055,
          0.49078843874105016, 0.37756070492638238, 0.36537570919074430, 0.37404983625905130, 0.45108529302446343,
          0.48917383704702883, 0.42293519443164773, 0.45273945557612788, 0.50131223167702266, 0.63355334853155176},
         {0.394388264802681354, -0.124724238983111524, 0.324599878427270894, -0.158421730436667851,
          -0.708748446709072333, 0.055664534922384545, -0.354435438171378014, 0.117222207872648754,
          -0.225580255119450623, -0.279892555703881107, 0.182328355194565694, -0.151618046534746642}},
        {3,
         {0.5377428130284604, 0.11942830449255921, -0.33482769470857565, -0.09378363997308914, 0.666043112751514,
          0.05876612640341944, -0.41508360338429845, -0.3409570314402596, -0.18466820989064867, 0.04263215831092777,
          0.08025051714629279, -0.20225196683575036, -0.37911345482314135, 0.022123788077588028, 0.08711700906888206,
          0.24343052457088984, 0.6540502042760844, 0.670291211000918, 0.1551533742450062, 0.07199084895162874},
         {0.5791729140120622, 0.973747204170061, 1.0880986897876777, 0.8864283549989888, 0.48555320499118254,
          0.7494523311809395, 0.4955441211400251, 0.6547407094382924, 0.5974793539304614, 0.664788653641216,
          0.9760958495526834, 0.4936838073701257, 0.47314541768716883, 0.6639146462646208, 0.8353707895794764,
          0.6818177374074081, 0.7167099236788073, 0.6755700441412119, 0.9263286865354077, 1.0397609119418776},
         {}},
    };
    const GridPoints p = fixture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        GriddingOptions o = options(GridMethod::Kriging);
        o.model = c.model;
        const GriddingResult r = computegridding(p, o, {});
        ASSERT_TRUE(r.kriged);
        const std::vector<double> got = residualgrid(r, 4, 5);
        for (int k = 0; k < 20; ++k) {
            EXPECT_NEAR(got[static_cast<std::size_t>(k)], c.pred[static_cast<std::size_t>(k)], 1e-10) << k;
            EXPECT_NEAR(r.varians[k / 5 + 1][k % 5 + 1], c.se[static_cast<std::size_t>(k)], 1e-10) << k;
        }
        for (std::size_t l = 0; l < c.cv.size(); ++l) {
            const int k = static_cast<int>(l) + 1;
            EXPECT_NEAR(r.jack[k] - (b0 + b1 * fx[l] + b2 * fy[l]), c.cv[l], 1e-10) << k;
        }
    }
}

TEST(GriddingCompute, InverseDistanceAgainstGstat) {
    // gstat: idw(r ~ 1, d, nodes, idp = 1, nmax = nn)$var1.pred
    struct Case {
        int nn;
        std::vector<double> pred;
    };
    const std::vector<Case> cases = {
        {1, {0.537063601190716833, 0.537063601190716833, -0.630779937827428805, -0.630779937827428805,
             0.654489252817269329, -0.279952903849690959, -0.562761905426970577, -0.562761905426970577,
             -0.630779937827428805, 0.064551646320552977, -0.247505943447651588, -0.247505943447651588,
             -0.658202780054397363, -0.093971109302206493, -0.093971109302206493, 0.398105093025163614,
             0.398105093025163614, 0.532153956672484996, -0.093971109302206493, -0.093971109302206493}},
        {4, {0.2549701589522611611, -0.1280787034091620535, -0.1251084724380153446, -0.0816742527149869751,
             0.4879375170983081267, -0.1326963362981711803, -0.2809882872032175571, -0.3277877705571736189,
             -0.1141334773075872583, 0.0700883731137000587, -0.1433967310588014077, -0.2157126851694175784,
             -0.2259678774249493649, -0.0879874382830873186, -0.0619713805794215519, 0.2096947593352510852,
             0.1553127218992149672, 0.1853648561175043619, 0.0057110910255678852, -0.0517029368877071488}},
        {12, {0.1919478710916345254, -0.0219465898566878724, -0.0754921694389984604, -0.0258304335872494573,
              0.3675806697984684290, -0.0600701813753285949, -0.1686117586178310646, -0.1316217618869746642,
              -0.1243995850096435568, 0.0020404776573779678, -0.0369187698945013867, -0.1155476469706013115,
              -0.1704497463302525051, -0.0416900010800139373, -0.0235269491560224676, 0.1192469806886456568,
              0.0792498616457509852, 0.0921112438179667176, -0.0121243337822042833, -0.0213775025591667056}},
    };
    const GridPoints p = fixture();
    for (const Case& c : cases) {
        GriddingOptions o = options(GridMethod::InverseDistance);
        o.nn = c.nn;
        const GriddingResult r = computegridding(p, o, {});
        const std::vector<double> got = residualgrid(r, 4, 5);
        for (int k = 0; k < 20; ++k)
            EXPECT_NEAR(got[static_cast<std::size_t>(k)], c.pred[static_cast<std::size_t>(k)], 1e-12)
                << c.nn << " node " << k;
    }
    // gstat: krige.cv(r ~ 1, d, nmax = 4, set = list(idp = 1), nfold = 12)
    const double cv4[12] = {-0.117287490535977382, -0.181531933455149119, 0.033571427866304071,
                            -0.262381083906485124, -0.299815977616577023, 0.017289284451110176,
                            -0.224265039200074179, 0.137913668694313901,  -0.414657184677487800,
                            -0.260893366316137076, 0.202138227907638107,  -0.091646657179732610};
    GriddingOptions o = options(GridMethod::InverseDistance);
    o.nn = 4;
    const GriddingResult r = computegridding(p, o, {});
    double sse = 0;
    for (int k = 1; k <= 12; ++k) {
        const std::size_t l = static_cast<std::size_t>(k - 1);
        EXPECT_NEAR(r.jack[k] - (b0 + b1 * fx[l] + b2 * fy[l]), cv4[l], 1e-12) << k;
        sse += std::pow(fz[l] - r.jack[k], 2);
    }
    // Divided by n, not n - 1.
    EXPECT_NEAR(r.mse, sse / 12, 1e-14);
}

TEST(GriddingCompute, SplineAndMultiquadricAgainstScipy) {
    // scipy.interpolate.RBFInterpolator(P / 1000, r, kernel = k, degree = 1)
    // at the nodes / 1000, and fitted without each point at that point.
    struct Case {
        GridMethod method;
        std::vector<double> grid, jack;
    };
    const std::vector<Case> cases = {
        {GridMethod::Spline,
         {0.6978723323213192, 0.06554002207544168, -0.322785031035626, -0.08915515091086096, 0.7851954907389675,
          0.06878337725906236, -0.44307940632029674, -0.41713362370533635, -0.30942474292402844, 0.1491658621552648,
          0.01760299366440586, -0.2182519571267652, -0.5176756466005566, -0.03442151299992573, 0.032491598657737694,
          0.41569586088610655, 0.6639732620893454, 0.8288389661212778, 0.33971256865283495, 0.22753159041859639},
         {1.058067627419704, -0.6707704907171603, 0.3920450511133329, -0.33261708205159063, -0.9934396174889387,
          0.13267257516499248, -0.2698797246149075, 0.2972236760289273, -0.6051981737806187, -0.8298622746802271,
          0.40226650188874546, -0.19976863550156687}},
        {GridMethod::Multiquadric,
         {0.5525238567645221, 0.11323818229632474, -0.13052792475725644, 0.03748627257746087, 0.662151597994098,
          0.055454322772794516, -0.3982678829249077, -0.4120457769772314, -0.3097884065423735, 0.13331402879643386,
          0.07040640344252874, -0.18336485693292678, -0.40780314775554083, -0.048557627176851345,
          0.03775842592163952, 0.39984853507000473, 0.43370538057802377, 0.47570253094288295, 0.1483190164939751,
          0.09829225989827446},
         {0.22653157491327577, -0.3501450095772674, 0.1959948889060235, -0.14325402544515822, -0.6501824569851026,
          0.031227962094358512, -0.18193201189329097, 0.198257986120209, -0.5117669666848925, -0.5365104444984136,
          0.286305412728865, -0.13837372244035648}},
    };
    const GridPoints p = fixture();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.method));
        const GriddingResult r = computegridding(p, options(c.method), {});
        const std::vector<double> got = residualgrid(r, 4, 5);
        for (int k = 0; k < 20; ++k)
            EXPECT_NEAR(got[static_cast<std::size_t>(k)], c.grid[static_cast<std::size_t>(k)], 1e-9) << k;
        for (int k = 1; k <= 12; ++k) {
            const std::size_t l = static_cast<std::size_t>(k - 1);
            EXPECT_NEAR(r.jack[k] - (b0 + b1 * fx[l] + b2 * fy[l]), c.jack[l], 1e-9) << k;
        }
    }
}

TEST(GriddingCompute, NodesOnPointsAndDataOnAPlane) {
    // A 3 x 3 grid puts its middle node on the centre of the extent, where
    // point 5 stands.
    const std::vector<double> x = {0, 10, 0, 10, 5, 2}, y = {0, 0, 10, 10, 5, 7}, z = {1, 4, 2, 7, 9, 3};
    GridPoints p = makepoints(x, y, z);
    ASSERT_TRUE(gridtrend(p));
    for (GridMethod m : {GridMethod::InverseDistance, GridMethod::Spline, GridMethod::Multiquadric}) {
        GriddingOptions o;
        o.method = m;
        o.rows = o.cols = 3;
        o.nn = 6;
        const GriddingResult r = computegridding(p, o, {});
        EXPECT_NEAR(r.grd[2][2], 9, 1e-9) << static_cast<int>(m);
    }
    GriddingOptions o;
    o.method = GridMethod::Kriging;
    o.rows = o.cols = 3;
    o.semi = {0, 2, 8};
    EXPECT_NEAR(computegridding(p, o, {}).grd[2][2], 9, 1e-9);
    // A nugget smooths: gamma(0) is the nugget towards the node but 0 on the
    // system's diagonal.
    o.semi = {0.5, 2, 8};
    EXPECT_GT(std::fabs(computegridding(p, o, {}).grd[2][2] - 9), 1e-3);

    // Points on a plane: residuals 0, every method but kriging returns the
    // plane, and the cross-validation differences vanish.
    std::vector<double> zp;
    for (std::size_t k = 0; k < x.size(); ++k) zp.push_back(3 + x[k] + 0.5 * y[k]);
    GridPoints q = makepoints(x, y, zp);
    ASSERT_TRUE(gridtrend(q));
    for (GridMethod m : {GridMethod::InverseDistance, GridMethod::Spline, GridMethod::Multiquadric}) {
        GriddingOptions oq;
        oq.method = m;
        oq.rows = 4;
        oq.cols = 3;
        oq.nn = 2;
        oq.crossval = true;
        const GriddingResult r = computegridding(q, oq, {});
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 3; ++j)
                EXPECT_NEAR(r.grd[i][j], 3 + gridnodex(r.ext, j, 3) + 0.5 * gridnodey(r.ext, i, 4), 1e-9);
        EXPECT_NEAR(r.mse, 0, 1e-18);
    }
}

TEST(GriddingCompute, ExtentNodesAndNeighbourhoods) {
    // Coordinates beyond ten million: a square with 5 % on the longer side.
    GridPoints p = makepoints({1.2e7, 1.2e7 + 400, 1.2e7 + 100}, {5e6, 5e6 + 100, 5e6 + 300}, {1, 2, 3});
    const GridExtent e = boundgridding(p);
    EXPECT_NEAR(e.minx, 1.2e7 + 200 - 210, 1e-6);
    EXPECT_NEAR(e.maxx, 1.2e7 + 200 + 210, 1e-6);
    EXPECT_NEAR(e.miny, 5e6 + 150 - 210, 1e-6);
    EXPECT_NEAR(e.maxy, 5e6 + 150 + 210, 1e-6);
    // Two columns sit on the left and right edges; row 1 is the top.
    EXPECT_EQ(gridnodex(e, 1, 2), e.minx);
    EXPECT_EQ(gridnodex(e, 2, 2), e.maxx);
    EXPECT_EQ(gridnodey(e, 1, 5), e.maxy);
    EXPECT_EQ(gridnodey(e, 5, 5), e.miny);

    GridPoints f = fixture();
    GriddingOptions o = options(GridMethod::InverseDistance);
    for (int nn : {0, 13}) {
        o.nn = nn;
        try {
            computegridding(f, o, {});
            ADD_FAILURE() << nn << " accepted";
        } catch (const StelkError& e) {
            EXPECT_STREQ(e.what(), "Invalid neighbourhood value");
        }
    }
    // nn = n: all points on the grid, the n - 1 others in the jackknife.
    o.nn = 12;
    const GriddingResult all = computegridding(f, o, {});
    o.nn = 11;
    const GriddingResult others = computegridding(f, o, {});
    for (int k = 1; k <= 12; ++k) EXPECT_DOUBLE_EQ(all.jack[k], others.jack[k]);
    // nn = 1: the residual of the nearest other point plus the trend here.
    EXPECT_NEAR(movingaverage_jack(f, 1, 2), f.z[11], 1e-15);  // (50.2, 30.4) is nearest to (45.1, 15.2)
}

// Singular systems showed the solver's own text ("Error in Gauss - ...");
// they are refused in the user's words, and failed predictions are counted.
TEST(GriddingCompute, SingularSystemsStopOrLeaveOnePredictionOut) {
    stelk::test::installRecordingDialogs();
    std::vector<std::string> messages;
    const NlMessageSink previous = setNlMessageSink([&](const std::string& t) { messages.push_back(t); });
    auto refusal = [](const GridPoints& p, const GriddingOptions& o) {
        try {
            computegridding(p, o, {});
        } catch (const StelkError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // Points on one line: the trend plane is singular.
    GridPoints line = makepoints({0, 1, 2, 3}, {0, 2, 4, 6}, {1, 2, 5, 3});
    EXPECT_FALSE(gridtrend(line));

    // Two points at one place: the spline system is singular.
    GridPoints twin = makepoints({0, 10, 0, 10, 4, 4}, {0, 0, 10, 10, 6, 6}, {1, 3, 2, 5, 4, 7});
    ASSERT_TRUE(gridtrend(twin));
    GriddingOptions o;
    o.method = GridMethod::Spline;
    o.rows = o.cols = 3;
    EXPECT_EQ(refusal(twin, o), gridsplinefailedmessage);
    o.method = GridMethod::Multiquadric;
    EXPECT_EQ(refusal(twin, o), gridsplinefailedmessage);

    // Inverse distance: each twin is predicted by the other's z.
    o.method = GridMethod::InverseDistance;
    o.nn = 3;
    o.crossval = true;
    const GriddingResult r = computegridding(twin, o, {});
    EXPECT_NEAR(r.jack[5], 7, 1e-12);
    EXPECT_NEAR(r.jack[6], 4, 1e-12);
    EXPECT_EQ(r.unpredicted, 0);

    // Kriging with a nugget of 0: the twins make the whole system singular;
    // in the jackknife only the predictions of the other four points, whose
    // systems still hold both twins, fail.
    o.method = GridMethod::Kriging;
    o.semi = {0, 3, 12};
    EXPECT_EQ(refusal(twin, o), gridkrigingfailedmessage);
    for (int l = 1; l <= 6; ++l) {
        const double v = kriging_jack(twin, 0, o.semi, l);
        EXPECT_EQ(v == MISSING, l <= 4) << l;
    }

    // Three points on a line and one off it: the grid is made, but the
    // point off the line cannot be predicted from the three on it.
    GridPoints corner = makepoints({0, 10, 20, 0}, {0, 0, 0, 50}, {1, 2, 4, 3});
    ASSERT_TRUE(gridtrend(corner));
    o.method = GridMethod::Spline;
    const GriddingResult c = computegridding(corner, o, {});
    EXPECT_EQ(c.unpredicted, 1);
    EXPECT_EQ(c.jack[4], MISSING);
    for (int l = 1; l <= 3; ++l) EXPECT_NE(c.jack[l], MISSING) << l;

    // No library text reached the user on the way.
    EXPECT_TRUE(messages.empty()) << messages.front();
    setNlMessageSink(previous);
}

// A Stop must be heard while a large system is solved, not only between
// parts of the grid: the first word of every solving method comes from
// inside its solution (-1, the bar left as it is), and the jackknife's
// solutions speak too.
TEST(GriddingCompute, SolvingASystemReportsProgressFromItsSteps) {
    struct Stopped {};
    const GridPoints p = fixture();
    for (GridMethod m : {GridMethod::Spline, GridMethod::Multiquadric, GridMethod::Kriging}) {
        SCOPED_TRACE(gridMethodCaptions[static_cast<std::size_t>(m)]);
        std::vector<int> heard;
        EXPECT_THROW(computegridding(p, options(m),
                                     [&](int percent) {
                                         heard.push_back(percent);
                                         throw Stopped();
                                     }),
                     Stopped);
        EXPECT_EQ(heard, std::vector<int>{-1});
        // The jackknife on its own: kriging_jack and gridspline_jack pass
        // the steps of their systems on.
        int steps = 0;
        const GriddingOptions o = options(m);
        if (m == GridMethod::Kriging)
            kriging_jack(p, o.model, o.semi, 1, [&](int percent) { steps += percent == -1; });
        else
            gridspline_jack(p, m == GridMethod::Spline, 1, [&](int percent) { steps += percent == -1; });
        // One step per pivot: 11 points and the border (kriging), or 11
        // points and the plane (spline).
        EXPECT_EQ(steps, m == GridMethod::Kriging ? 12 : 14);
    }
}
