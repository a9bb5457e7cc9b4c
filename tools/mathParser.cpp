#include "tools/mathParser.h"

#include <QString>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "numlib/arrays.h"
#include "numlib/random.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

bool isletter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isdigit09(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string uppercase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upper(c);
    return out;
}

// The function names in the order the lexer tries them.
constexpr const char* kFunctions[] = {"ABS", "ATAN", "ASIN", "COS",  "EXP", "LN",    "ROUND",
                                      "SIN", "SQRT", "SQR",  "TAN", "GTZER", "TRUNC"};

// The states in which an operand is expected.
bool expectsoperand(int state) {
    switch (state) {
        case 0: case 9: case 12: case 13: case 14: case 15: case 16: case 20: case 40:
            return true;
        default:
            return false;
    }
}

// Round half to even, as the formulas round.
double roundeven(double x) { return x - std::remainder(x, 1.0); }

}  // namespace

double realpower(double base, double exponent) {
    if (exponent == 0) return 1;
    if (base == 0 && exponent > 0) return 0;
    if (exponent == std::trunc(exponent) && std::fabs(exponent) <= 2147483647.0) {
        // Square and multiply.
        long long n = static_cast<long long>(std::fabs(exponent));
        double result = 1, b = base;
        while (n > 0) {
            if (n & 1) result *= b;
            b *= b;
            n >>= 1;
        }
        return exponent < 0 ? 1 / result : result;
    }
    return std::exp(exponent * std::log(base));
}

const char* TmathParser::errormessage(ErrorRange code) {
    switch (code) {
        case 1: return "Parser stack overflow";
        case 3: return "Expected expression";
        case 4: return "Expected operator";
        case 5: return "Expected opening parenthesis";
        case 6: return "Expected operator or closing parenthesis.";
        case 7: return "Can not read the number";
        default: return "";
    }
}

std::string TmathParser::errortext(ErrorRange code) const {
    std::string text = errormessage(code);
    if (code == 7) text += " \"" + badnumber_ + "\"";
    return text + " - aborting";
}

void TmathParser::MathParserParseError(ErrorRange code) { showError(QString::fromStdString(errortext(code))); }

double TmathParser::columnvalue(const std::string&) { return 0; }

std::size_t TmathParser::wordlength(bool percent) const {
    std::size_t p = Position;
    while (p < FInput.size()) {
        const char c = FInput[p];
        if (!(isletter(c) || isdigit09(c) || c == '_' || (percent && c == '%'))) break;
        ++p;
    }
    return p - Position;
}

bool TmathParser::IsFunc(const char* S) {
    if (wordpos_ != Position) {
        wordpos_ = Position;
        wordlen_ = wordlength(false);
    }
    const std::size_t n = wordlen_;
    if (n != std::char_traits<char>::length(S) || n >= CurrToken.FuncName.size()) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (upper(FInput[Position + i]) != S[i]) return false;
    std::copy(S, S + n + 1, CurrToken.FuncName.begin());
    Position += n;
    TokenLen = n;
    return true;
}

bool TmathParser::IsVar(double& Value) {
    const std::size_t n = wordlength(true);
    const std::string name = FInput.substr(Position, n);
    Position += n;
    TokenLen = n;
    bool found = false;
    MathParserGetVar(name, Value, found);
    return found;
}

void TmathParser::MathParserGetVar(const std::string& VarName, double& Value, bool& Found) {
    Found = true;
    if (!VarName.empty() && VarName[0] == '%') {
        Value = columnvalue(uppercase(std::string_view(VarName).substr(1)));
        return;
    }
    // The names are short: compared in an upper-case copy on the stack.
    char v[10] = {};
    if (VarName.size() >= sizeof v) {
        Found = false;
        return;
    }
    for (std::size_t i = 0; i < VarName.size(); ++i) v[i] = upper(VarName[i]);
    const std::string_view name(v, VarName.size());
    if (name == "X") Value = pvarx;
    else if (name == "L") Value = pvarxl;
    else if (name == "R") Value = pvarxr;
    else if (name == "U") Value = pvarxu;
    else if (name == "D") Value = pvarxd;
    else if (name == "I") Value = pvari;
    else if (name == "J") Value = pvarj;
    else if (name == "MEAN") Value = pmean;
    else if (name == "MEDIAN") Value = pmedian;
    else if (name == "IQR") Value = piqr;
    else if (name == "MIN") Value = pmin;
    else if (name == "MAX") Value = pmax;
    else if (name == "N") Value = pn;
    else if (name == "RANDOM") Value = uniformdeviate();
    else if (name == "NORMAL") Value = normaldeviate();
    else if (name == "INTEGRAL") Value = pintegral;
    else if (name == "SUM") Value = psum;
    else if (name == "STDEV") Value = pstdev;
    else if (name == "PI") Value = 3.141592653589793;
    else Found = false;
}

TokenTypes TmathParser::NextToken() {
    while (Position < FInput.size() && FInput[Position] == ' ') ++Position;
    TokenLen = 0;
    if (Position >= FInput.size()) return TokenTypes::EOL;
    const char c = FInput[Position];
    if (c == '!') return TokenTypes::ERR;

    if (isdigit09(c) || c == '.') {
        const std::size_t start = Position;
        std::string text;
        bool point = false;
        while (Position < FInput.size() &&
               (isdigit09(FInput[Position]) || (FInput[Position] == '.' && !point))) {
            point = point || FInput[Position] == '.';
            text += FInput[Position++];
        }
        if (text == ".") {
            Position = start + 1;
            TokenLen = 0;
            return TokenTypes::Bad;
        }
        if (Position < FInput.size() && upper(FInput[Position]) == 'E') {
            text += 'E';
            ++Position;
            if (Position < FInput.size() && (FInput[Position] == '+' || FInput[Position] == '-'))
                text += FInput[Position++];
            for (int k = 0; k < 4 && Position < FInput.size() && isdigit09(FInput[Position]); ++k)
                text += FInput[Position++];
        }
        if (text[0] == '.') text.insert(0, 1, '0');
        double value = 0;
        const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
        // A literal beyond the range of a double is a number all the same
        // (what follows it may still be a syntax error); its value is a math
        // error once it is used.
        if (res.ec == std::errc::result_out_of_range && res.ptr == text.data() + text.size())
            value = text.find("E-") != std::string::npos ? 0.0 : std::numeric_limits<double>::infinity();
        else if (res.ec != std::errc() || res.ptr != text.data() + text.size()) {
            // Kept as written, for the message to show what could not be read.
            badnumber_ = FInput.substr(start, Position - start);
            TokenError = 7;
            return TokenTypes::EOL;
        }
        CurrToken.Value = value;
        TokenLen = Position - start;
        return TokenTypes::Num;
    }

    if (isletter(c) || c == '%') {
        // The word is measured once for the thirteen names, and only a
        // word of a function name's length and first letter is compared.
        wordpos_ = Position;
        wordlen_ = wordlength(false);
        const char first = upper(c);
        if (wordlen_ >= 2 && wordlen_ <= 5)
            for (const char* f : kFunctions)
                if (f[0] == first && IsFunc(f)) return TokenTypes::Func;
        if (wordlen_ == 3 && first == 'M' && IsFunc("MOD")) return TokenTypes::Modu;
        double value = 0;
        if (IsVar(value)) {
            CurrToken.Value = value;
            return TokenTypes::Num;
        }
        return TokenTypes::Bad;
    }

    ++Position;
    TokenLen = 1;
    switch (c) {
        case '(': return TokenTypes::OParen;
        case ')': return TokenTypes::CParen;
        case '*': return TokenTypes::Times;
        case '+': return TokenTypes::Plus;
        case '-': return TokenTypes::Minus;
        case '/': return TokenTypes::Divide;
        case '^': return TokenTypes::Expo;
        default:
            TokenLen = 0;
            return TokenTypes::Bad;
    }
}

void TmathParser::Push(const TokenRec& Token) {
    if (StackTop >= 15) {
        TokenError = 1;
        return;
    }
    // Field by field: the caller has just written State and Value one at a
    // time, and a copy of the whole record in one move would wait for both.
    TokenRec& top = Stack[++StackTop];
    top.State = Token.State;
    top.Value = Token.Value;
    top.FuncName = Token.FuncName;
}

void TmathParser::Pop(TokenRec& Token) {
    const TokenRec& top = Stack[StackTop];
    Token.State = top.State;
    Token.Value = top.Value;
    Token.FuncName = top.FuncName;
    if (StackTop > 0) --StackTop;
}

void TmathParser::Shift(std::uint16_t State) {
    CurrToken.State = static_cast<std::uint8_t>(State);
    Push(CurrToken);
    TokenType = NextToken();
}

std::uint16_t TmathParser::GotoState(std::uint16_t Production) {
    const int s = Stack[StackTop].State;
    switch (Production) {
        case 1: case 2: case 3:  // expression
            return s == 0 ? 1 : s == 9 ? 19 : 28;
        case 4: case 5: case 6:  // term
            return s == 12 ? 21 : s == 13 ? 22 : 2;
        case 7: case 8: case 100:  // factor
            return s == 14 ? 23 : s == 15 ? 24 : s == 16 ? 25 : s == 40 ? 80 : 3;
        case 9: case 10:  // signed
            return 4;
        case 12:  // operand
            return s == 5 ? 17 : 6;
        default:  // primary, 14 to 16
            return 8;
    }
}

double TmathParser::function(const char* fname, double x) {
    auto fail = [this] {
        MathError = true;
        return 0.0;
    };
    const std::string_view name(fname);
    if (name == "ABS") return std::fabs(x);
    if (name == "ATAN") return std::atan(x);
    if (name == "ASIN") return x < -1 || x > 1 ? fail() : std::asin(x);
    if (name == "COS") return x < -9e18 || x > 9e18 ? fail() : std::cos(x);
    if (name == "EXP") return x < -11356 || x > 11356 ? fail() : std::exp(x);
    if (name == "LN") return x <= 0 ? fail() : std::log(x);
    if (name == "ROUND") return x < -1e9 || x > 1e9 ? fail() : roundeven(x);
    if (name == "SIN") return x < -9e18 || x > 9e18 ? fail() : std::sin(x);
    if (name == "SQRT") return x < 0 ? fail() : std::sqrt(x);
    if (name == "SQR") return x * x;
    if (name == "TAN") return std::tan(x);
    if (name == "TRUNC") return x < -1e9 || x > 1e9 ? fail() : std::trunc(x);
    if (name == "GTZER") return x > 0 ? 1 : 0;
    return fail();
}

void TmathParser::Reduce(std::uint16_t Reduction) {
    switch (Reduction) {
        case 3: case 6: case 8: case 10: case 12: case 15: {
            // One symbol becomes another: the entry keeps its value and
            // takes the state that the entry below it leads to. This is
            // what popping it and pushing it back again comes to, without
            // the copies, and the reduction runs several times per cell.
            TokenRec& top = Stack[StackTop];
            --StackTop;
            const auto state = static_cast<std::uint8_t>(GotoState(Reduction));
            ++StackTop;
            top.State = state;
            CurrToken.State = state;
            CurrToken.Value = top.Value;
            CurrToken.FuncName = top.FuncName;
            if (!std::isfinite(top.Value)) MathError = true;
            return;
        }
        default:
            break;
    }
    TokenRec left, op, right;
    switch (Reduction) {
        case 1: case 2: case 4: case 5: case 7: case 100: {
            Pop(right);
            Pop(op);
            Pop(left);
            const double a = left.Value, b = right.Value;
            CurrToken = left;
            double v = 0;
            if (a == MISSING || b == MISSING) {
                v = MISSING;
            } else if (Reduction == 1) {
                v = a + b;
            } else if (Reduction == 2) {
                v = a - b;
            } else if (Reduction == 4) {
                v = a * b;
            } else if (Reduction == 5) {
                if (b == 0)
                    MathError = true;
                else
                    v = a / b;
            } else if (Reduction == 7) {
                v = realpower(a, b);
            } else {
                // Both operands rounded half to even; the remainder of the
                // integer division has the sign of the dividend.
                const double ra = roundeven(a), rb = roundeven(b);
                if (rb == 0 || std::fabs(ra) > 9.2e18 || std::fabs(rb) > 9.2e18)
                    MathError = true;
                else
                    v = static_cast<double>(static_cast<long long>(ra) % static_cast<long long>(rb));
            }
            CurrToken.Value = v;
            break;
        }
        case 9:
            Pop(right);
            Pop(op);
            CurrToken = right;
            if (right.Value != MISSING) CurrToken.Value = -right.Value;
            break;
        case 14:
            Pop(right);
            Pop(CurrToken);
            Pop(left);
            break;
        case 16: {
            Pop(right);
            Pop(CurrToken);
            Pop(left);
            Pop(op);
            if (CurrToken.Value != MISSING) CurrToken.Value = function(op.FuncName.data(), CurrToken.Value);
            break;
        }
        default:
            break;
    }
    // A value beyond the range of a double (or none at all) cannot be
    // written as a number: it is a math error like a division by zero.
    if (!std::isfinite(CurrToken.Value)) MathError = true;
    CurrToken.State = static_cast<std::uint8_t>(GotoState(Reduction));
    Push(CurrToken);
}

void TmathParser::Parse() {
    Position = 0;
    wordpos_ = std::string::npos;
    StackTop = 0;
    TokenError = 0;
    MathError = false;
    ParseError = false;
    CurrToken = TokenRec{};
    Push(CurrToken);
    TokenType = NextToken();
    bool accepted = false;
    while (!accepted && TokenError == 0) {
        const int state = Stack[StackTop].State;
        const TokenTypes t = TokenType;
        if (expectsoperand(state)) {
            if (t == TokenTypes::Num) Shift(10);
            else if (t == TokenTypes::Func) Shift(11);
            else if (t == TokenTypes::Minus) Shift(5);
            else if (t == TokenTypes::OParen) Shift(9);
            else if (t == TokenTypes::ERR) {
                MathError = true;
                accepted = true;
            } else TokenError = 3;
            continue;
        }
        switch (state) {
            case 1:
                if (t == TokenTypes::EOL) accepted = true;
                else if (t == TokenTypes::Plus) Shift(12);
                else if (t == TokenTypes::Minus) Shift(13);
                else TokenError = 4;
                break;
            case 2:
            case 21:
            case 22:
                if (t == TokenTypes::Times) Shift(14);
                else if (t == TokenTypes::Divide) Shift(15);
                else Reduce(state == 2 ? 3 : state == 21 ? 1 : 2);
                break;
            case 3:
                if (t == TokenTypes::Modu) Shift(40);
                else Reduce(6);
                break;
            case 4:
                if (t == TokenTypes::Expo) Shift(16);
                else Reduce(8);
                break;
            case 5:
                if (t == TokenTypes::Num) Shift(10);
                else if (t == TokenTypes::Func) Shift(11);
                else if (t == TokenTypes::OParen) Shift(9);
                else TokenError = 3;
                break;
            case 6: Reduce(10); break;
            case 8: Reduce(12); break;
            case 10: Reduce(15); break;
            case 11:
                if (t == TokenTypes::OParen) Shift(20);
                else TokenError = 5;
                break;
            case 17: Reduce(9); break;
            case 19:
            case 28:
                if (t == TokenTypes::Plus) Shift(12);
                else if (t == TokenTypes::Minus) Shift(13);
                else if (t == TokenTypes::CParen) Shift(state == 19 ? 27 : 29);
                else TokenError = 6;
                break;
            case 23: Reduce(4); break;
            case 24: Reduce(5); break;
            case 25: Reduce(7); break;
            case 27: Reduce(14); break;
            case 29: Reduce(16); break;
            case 80: Reduce(100); break;
            default: TokenError = 4; break;
        }
    }
    if (TokenError != 0) MathParserParseError(TokenError);
    if (MathError || TokenError != 0) {
        ParseError = true;
        ParseValue = 0;
    } else {
        ParseError = false;
        ParseValue = Stack[StackTop].Value;
    }
}

}  // namespace stelk
