// The formula language of the expression evaluator: a lexer, and a
// table-driven shift-reduce parser that computes values while it reduces
// (no tree is built). The text is scanned and parsed afresh for every cell.
//
// Grammar, with the reduction numbers the tables use:
//   expression = expression "+" term (1) | expression "-" term (2) | term (3)
//   term       = term "*" factor (4) | term "/" factor (5) | factor (6)
//   factor     = signed "^" factor (7) | signed (8) | factor "mod" factor (100)
//   signed     = "-" operand (9) | operand (10)
//   operand    = primary (12)
//   primary    = "(" expression ")" (14) | number (15)
//              | function "(" expression ")" (16)
// So "^" is right-associative and binds a signed operand ('-2^2' is 4),
// "mod" binds tighter than "*" and "/" but cannot follow their right operand
// without parentheses, and a unary minus stands only at the start of an
// operand, once.
//
// Any operand equal to the missing value (2147483647) makes the result
// missing. A value that cannot be computed (division by zero, a logarithm of
// 0, a result that leaves the range of a double) sets MathError: the parse
// runs to its end but has no result. A syntax error, a number that cannot
// be read among them, stops the parse and is reported by
// MathParserParseError.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace stelk {

enum class TokenTypes : std::uint8_t { Plus, Minus, Times, Divide, Expo, OParen, CParen, Num, Func, EOL, Bad, ERR, Modu };

// One parser stack entry: the state entered when it was pushed, and the
// value of a number or phrase or the upper-case name of a function.
struct TokenRec {
    std::uint8_t State = 0;
    double Value = 0;
    std::array<char, 8> FuncName{};  // at most 6 characters and a terminating 0
};

// 0, or the code of the syntax error that stopped a parse (1..7).
using ErrorRange = int;

// The power of the formulas: exponent 0 gives 1, base 0 with a positive
// exponent 0, a whole exponent (up to 2147483647 in size) repeated
// multiplication (its reciprocal for a negative one), any other e to the
// power exponent times ln base (not a number for a negative base).
double realpower(double base, double exponent);

class TmathParser {
public:
    virtual ~TmathParser() = default;

    // ---- Parser fields -------------------------------------------------------
    std::string FInput;           // the expression; positions count from 0 here
    std::size_t Position = 0;     // the next character to read
    std::size_t TokenLen = 0;     // length of the token just read
    TokenTypes TokenType = TokenTypes::EOL;  // the look-ahead token
    TokenRec CurrToken;           // the token or phrase being shifted or reduced
    std::array<TokenRec, 16> Stack;  // entries 1..15
    int StackTop = 0;             // 0 to 15
    ErrorRange TokenError = 0;
    bool MathError = false;
    bool ParseError = false;
    double ParseValue = 0;

    // ---- Variables, set before each Parse --------------------------------------
    double pvarx = 0, pvarxl = 0, pvarxr = 0, pvarxu = 0, pvarxd = 0, pvari = 0, pvarj = 0;
    double pmean = 0, pmedian = 0, piqr = 0, pmin = 0, pmax = 0, pn = 0, pintegral = 0, psum = 0, pstdev = 0;
    int sheet = 1;  // the sheet that column references read: 1 or 2

    // Evaluates FInput: afterwards ParseError false means ParseValue holds the
    // result (possibly the missing value).
    void Parse();
    TokenTypes NextToken();
    bool IsFunc(const char* S);
    bool IsVar(double& Value);
    void MathParserGetVar(const std::string& VarName, double& Value, bool& Found);
    void Shift(std::uint16_t State);
    void Reduce(std::uint16_t Reduction);
    std::uint16_t GotoState(std::uint16_t Production);
    void Push(const TokenRec& Token);
    void Pop(TokenRec& Token);
    // Reports the syntax error of the code: errortext(code), as an error
    // dialog unless overridden.
    virtual void MathParserParseError(ErrorRange code);

    // The message of a syntax error code (empty for unknown codes).
    static const char* errormessage(ErrorRange code);
    // The message of the last parse's syntax error as the user reads it: the
    // code's message, for a number that could not be read with the number
    // as written ("Can not read the number "2E+""), then " - aborting".
    std::string errortext(ErrorRange code) const;

protected:
    // The value of the column whose upper-cased name is name (the text after
    // "%"), in the row of the cell being computed, of the sheet `sheet`:
    // MISSING for an empty cell, "?" or a text that is not a number, 0 when
    // no column has the name. Without a sheet every column reference is 0.
    virtual double columnvalue(const std::string& name);

private:
    // Length of the run of name characters at Position (letters, digits and
    // "_", with "%" too when percent is set).
    std::size_t wordlength(bool percent) const;
    // The length of the plain word at wordpos_ (npos: not measured yet),
    // which the thirteen function-name tests share.
    std::size_t wordpos_ = std::string::npos, wordlen_ = 0;
    // The text of the number that stopped the last parse with code 7.
    std::string badnumber_;
    double function(const char* name, double x);
};

}  // namespace stelk
