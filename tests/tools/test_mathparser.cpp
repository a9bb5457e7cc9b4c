// The formula language on its own: values against Python with the
// precedence written out as parentheses, the syntax errors by code, the
// math errors without a dialog, missing operands, and the stack limit.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "numlib/arrays.h"
#include "tools/mathParser.h"

using namespace stelk;

namespace {

// A parser whose column references read a fixed table and whose syntax
// errors are recorded instead of shown.
class TestParser : public TmathParser {
public:
    std::map<std::string, double> columns;
    std::vector<int> errors;
    void MathParserParseError(ErrorRange code) override { errors.push_back(code); }

    // The outcome of one formula: its value, or NaN for no result.
    double run(const std::string& formula) {
        FInput = formula;
        Parse();
        return ParseError ? std::nan("") : ParseValue;
    }

protected:
    double columnvalue(const std::string& name) override {
        const auto it = columns.find(name);
        return it == columns.end() ? 0 : it->second;
    }
};

TEST(MathParser, ValuesMatchPythonWithThePrecedenceWrittenOut) {
    TestParser p;
    p.pvarx = 7.3;
    p.columns["DEPTH"] = 4.1;
    struct Case {
        const char* formula;
        double want;  // Python, as below
    };
    // /usr/bin/python3, x = 7.3, depth = 4.1, "mod" as
    // math.fmod(round(a), round(b)) (round is half to even):
    const std::vector<Case> cases = {
        {"3+4*2/(1-5)^2^3", 3.0001220703125},                // 3+((4*2)/((1-5)**(2**3)))
        {"sqrt(x)+%depth/2", 4.751851217221259},             // math.sqrt(x)+depth/2
        {"-x^2", 53.29},                                     // (-x)**2
        {"2^-2^2", 16.0},                                    // 2**((-2)**2)
        {"7 mod -2", 1.0},                                   // fmod(7, -2)
        {"-7 mod 2", -1.0},                                  // fmod(-7, 2)
        {"7.5 mod 2", 0.0},                                  // fmod(round(7.5), 2)
        {"6.5 mod 4", 2.0},                                  // fmod(round(6.5), 4)
        {"-7 mod 2*3", -3.0},                                // fmod(-7, 2)*3
        {"10 mod 4 mod 3", 2.0},                             // fmod(fmod(10, 4), 3)
        {"x^3 mod 5", 4.0},                                  // fmod(round(x**3), 5)
        {"round(2.5)+round(3.5)+round(-2.5)", 4.0},          // round(2.5)+round(3.5)+round(-2.5)
        {"trunc(-2.7)*exp(1)", -5.43656365691809},           // math.trunc(-2.7)*math.exp(1)
        {"atan(1)*4", 3.141592653589793},                    // math.atan(1)*4
        {"ln(exp(2))-sqr(3)+sqrt(16)", -3.0},                // (log(exp(2))-(3*3))+sqrt(16)
        {"tan(0.5)/cos(0.3)-sin(1)", -0.26962797863966503},  // (tan(0.5)/cos(0.3))-sin(1)
        {"2^0.5*asin(0.5)", 0.7404804896930611},             // (2**0.5)*asin(0.5)
        {"x/2/4", 0.9125},                                   // (x/2)/4
        {"x-1-2", 4.3},                                      // (x-1)-2
        {"gtzer(x-8)+gtzer(x)", 1.0},                        // 0+1
        {"1.5e2+.25E+1-abs(-3)", 149.5},                     // (150+2.5)-3
        // The edge cases of the language.
        {"2 mod 4*3", 6}, {"(2*3) mod 4", 2}, {"-2^2", 4}, {"2^-1", 0.5}, {"2*-3", -6}, {"2--3", 5},
        {".5+1", 1.5}, {"1E5", 100000}, {"1e-3", 0.001}, {"Sqrt(X)", std::sqrt(7.3)}, {"SQRT(x)", std::sqrt(7.3)},
        {"%Depth+%DEPTH", 8.2}, {"%nosuchcolumn+1", 1}, {"1+(1+(1+(1+1)))", 5}, {"0^0", 1}, {"pi", 3.141592653589793},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(p.run(c.formula), c.want, 1e-14 * std::max(1.0, std::fabs(c.want))) << c.formula;
        EXPECT_TRUE(p.errors.empty()) << c.formula;
    }
}

TEST(MathParser, SyntaxErrorsStopWithTheirCode) {
    const std::vector<std::pair<const char*, int>> cases = {
        {"2*3 mod 4", 4}, {"--3", 3},         {"+3", 3},       {"abc", 3},         {"sin 1", 5},
        {"(1+2", 6},      {"1 2", 4},         {"1.2.3", 4},    {"2E12345", 4},     {"x*", 3},
        {"sqrt", 5},      {"2E", 7},          {"2E+", 7},      {"2Ex", 7},         {"1+(1+(1+(1+(1+1))))", 1},
        {"3 $ 4", 4},     {"x 2", 4},         {"(2))", 4},     {"2 mod", 3},       {"sqr(2", 6},
    };
    for (const auto& [formula, code] : cases) {
        TestParser p;
        EXPECT_TRUE(std::isnan(p.run(formula))) << formula;
        EXPECT_EQ(p.TokenError, code) << formula;
        EXPECT_EQ(p.errors, std::vector<int>{code}) << formula;
    }
    EXPECT_EQ(std::string(TmathParser::errormessage(6)), "Expected operator or closing parenthesis.");
}

TEST(MathParser, MathErrorsAndMissingOperandsGiveNoDialog) {
    TestParser p;
    p.pvarx = 2;
    for (const char* formula : {"1/0", "ln(0)", "sqrt(-1)", "asin(2)", "5 mod 0", "5 mod 0.4", "x+!", "!",
                                // Results beyond the range of a double, or without a real value.
                                "exp(710)", "10^400", "(-8)^(1/3)", "0^-1", "x*1E300*1E300", "exp(20000)"}) {
        EXPECT_TRUE(std::isnan(p.run(formula))) << formula;
        EXPECT_TRUE(p.MathError) << formula;
        EXPECT_EQ(p.TokenError, 0) << formula;
    }
    EXPECT_TRUE(p.errors.empty());

    // A missing operand makes every result missing, before any other test.
    p.pvarxu = MISSING;
    for (const char* formula : {"u+1", "-u", "abs(u)", "gtzer(u)", "u/0", "ln(u)", "2^u", "u mod 0", "(u)"})
        EXPECT_EQ(p.run(formula), MISSING) << formula;
}

TEST(MathParser, ThePowerOfTheFormulas) {
    EXPECT_EQ(realpower(5, 0), 1);
    EXPECT_EQ(realpower(0, 2.5), 0);
    EXPECT_EQ(realpower(-2, 3), -8);
    EXPECT_EQ(realpower(2, -2), 0.25);
    EXPECT_DOUBLE_EQ(realpower(2, 0.5), std::sqrt(2.0));
    EXPECT_TRUE(std::isnan(realpower(-2, 0.5)));
}

}  // namespace
