// The interpreter's lexer: the source text as tokens with their positions.
#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace stelk::script {

enum class Tok : std::uint8_t {
    End,
    Ident,
    Integer,
    Real,
    String,
    // Symbols
    Plus, Minus, Star, Slash, Assign, Eq, Ne, Lt, Gt, Le, Ge,
    LParen, RParen, LBracket, RBracket, Comma, Semicolon, Colon, Dot, DotDot,
    // Reserved words
    And, Array, Begin, Case, Const, Div, Do, Downto, Else, EndKw, Except, Finally, For, Function, If, Mod,
    Nil, Not, Of, Or, Procedure, Program, Repeat, Then, To, Try, Until, Uses, Var, While, Xor,
};

struct Token {
    Tok kind = Tok::End;
    QString text;          // identifier as written, or the string's value
    std::int64_t ival = 0;
    double dval = 0;
    int line = 1, col = 1;
};

// A compile error at a position.
class CompileError : public std::runtime_error {
public:
    CompileError(const QString& message, int l, int c)
        : std::runtime_error(message.toStdString()), text(message), line(l), col(c) {}
    QString text;
    int line, col;
};

// The tokens of the source, ending with one End token.
std::vector<Token> tokenize(const QString& source);

// How a token reads in a message ("'end'", "end of script").
QString describe(const Token& t);
QString tokname(Tok kind);

}  // namespace stelk::script
