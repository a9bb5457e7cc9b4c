#include "platform/scriptlexer.h"

#include <QHash>
#include <cmath>

namespace stelk::script {

namespace {

const QHash<QString, Tok>& reserved() {
    static const QHash<QString, Tok> words{
        {"and", Tok::And},         {"array", Tok::Array},       {"begin", Tok::Begin},
        {"case", Tok::Case},       {"const", Tok::Const},       {"div", Tok::Div},
        {"do", Tok::Do},           {"downto", Tok::Downto},     {"else", Tok::Else},
        {"end", Tok::EndKw},       {"except", Tok::Except},     {"finally", Tok::Finally},
        {"for", Tok::For},         {"function", Tok::Function}, {"if", Tok::If},
        {"mod", Tok::Mod},         {"nil", Tok::Nil},           {"not", Tok::Not},
        {"of", Tok::Of},           {"or", Tok::Or},             {"procedure", Tok::Procedure},
        {"program", Tok::Program}, {"repeat", Tok::Repeat},     {"then", Tok::Then},
        {"to", Tok::To},           {"try", Tok::Try},           {"until", Tok::Until},
        {"uses", Tok::Uses},       {"var", Tok::Var},           {"while", Tok::While},
        {"xor", Tok::Xor},
    };
    return words;
}

bool isidentstart(QChar c) { return c.isLetter() || c == '_'; }
bool isidentchar(QChar c) { return c.isLetterOrNumber() || c == '_'; }
bool isdigit(QChar c) { return c >= '0' && c <= '9'; }
int hexvalue(QChar c) {
    if (c >= '0' && c <= '9') return c.unicode() - '0';
    if (c >= 'a' && c <= 'f') return c.unicode() - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c.unicode() - 'A' + 10;
    return -1;
}

class Lexer {
public:
    explicit Lexer(const QString& s) : src_(s) {}

    std::vector<Token> run() {
        std::vector<Token> out;
        for (;;) {
            skipblanks();
            Token t;
            t.line = line_;
            t.col = col();
            if (pos_ >= src_.size()) {
                out.push_back(t);
                return out;
            }
            lexone(t);
            out.push_back(std::move(t));
        }
    }

private:
    QChar at(qsizetype k = 0) const { return pos_ + k < src_.size() ? src_[pos_ + k] : QChar(); }
    int col() const { return static_cast<int>(pos_ - linestart_) + 1; }
    void advance() {
        if (src_[pos_] == '\n') {
            ++line_;
            linestart_ = pos_ + 1;
        } else if (src_[pos_] == '\r' && at(1) != '\n') {
            ++line_;
            linestart_ = pos_ + 1;
        }
        ++pos_;
    }
    [[noreturn]] void fail(const QString& msg, int l, int c) { throw CompileError(msg, l, c); }

    void skipblanks() {
        for (;;) {
            if (pos_ >= src_.size()) return;
            const QChar c = at();
            if (c.isSpace()) {
                advance();
            } else if (c == '/' && at(1) == '/') {
                while (pos_ < src_.size() && at() != '\n' && at() != '\r') advance();
            } else if (c == '{') {
                const int l = line_, cc = col();
                while (pos_ < src_.size() && at() != '}') advance();
                if (pos_ >= src_.size()) fail(QStringLiteral("Unterminated comment"), l, cc);
                advance();
            } else if (c == '(' && at(1) == '*') {
                const int l = line_, cc = col();
                advance();
                advance();
                while (pos_ < src_.size() && !(at() == '*' && at(1) == ')')) advance();
                if (pos_ >= src_.size()) fail(QStringLiteral("Unterminated comment"), l, cc);
                advance();
                advance();
            } else {
                return;
            }
        }
    }

    void lexone(Token& t) {
        const QChar c = at();
        if (isidentstart(c)) {
            const qsizetype start = pos_;
            while (pos_ < src_.size() && isidentchar(at())) advance();
            t.text = src_.mid(start, pos_ - start);
            const auto it = reserved().constFind(t.text.toLower());
            t.kind = it == reserved().cend() ? Tok::Ident : it.value();
            return;
        }
        if (isdigit(c)) return number(t);
        if (c == '$') return hexnumber(t);
        if (c == '\'' || c == '#') return string(t);
        advance();
        switch (c.unicode()) {
            case '+': t.kind = Tok::Plus; return;
            case '-': t.kind = Tok::Minus; return;
            case '*': t.kind = Tok::Star; return;
            case '/': t.kind = Tok::Slash; return;
            case '=': t.kind = Tok::Eq; return;
            case '(': t.kind = Tok::LParen; return;
            case ')': t.kind = Tok::RParen; return;
            case '[': t.kind = Tok::LBracket; return;
            case ']': t.kind = Tok::RBracket; return;
            case ',': t.kind = Tok::Comma; return;
            case ';': t.kind = Tok::Semicolon; return;
            case ':':
                if (at() == '=') {
                    advance();
                    t.kind = Tok::Assign;
                } else {
                    t.kind = Tok::Colon;
                }
                return;
            case '<':
                if (at() == '>') {
                    advance();
                    t.kind = Tok::Ne;
                } else if (at() == '=') {
                    advance();
                    t.kind = Tok::Le;
                } else {
                    t.kind = Tok::Lt;
                }
                return;
            case '>':
                if (at() == '=') {
                    advance();
                    t.kind = Tok::Ge;
                } else {
                    t.kind = Tok::Gt;
                }
                return;
            case '.':
                if (at() == '.') {
                    advance();
                    t.kind = Tok::DotDot;
                } else {
                    t.kind = Tok::Dot;
                }
                return;
            default: fail(QStringLiteral("Invalid character '%1'").arg(c), t.line, t.col);
        }
    }

    void number(Token& t) {
        const qsizetype start = pos_;
        while (isdigit(at())) advance();
        bool real = false;
        // "1..5" is a range, not the real 1. followed by .5.
        if (at() == '.' && isdigit(at(1))) {
            real = true;
            advance();
            while (isdigit(at())) advance();
        }
        if ((at() == 'e' || at() == 'E') &&
            (isdigit(at(1)) || ((at(1) == '+' || at(1) == '-') && isdigit(at(2))))) {
            real = true;
            advance();
            if (at() == '+' || at() == '-') advance();
            while (isdigit(at())) advance();
        }
        const QString text = src_.mid(start, pos_ - start);
        bool ok = false;
        if (!real) {
            t.ival = text.toLongLong(&ok);
            if (ok) {
                t.kind = Tok::Integer;
                return;
            }
        }
        t.dval = text.toDouble(&ok);
        if (!ok || !std::isfinite(t.dval)) fail(QStringLiteral("Invalid number %1").arg(text), t.line, t.col);
        t.kind = Tok::Real;
    }

    void hexnumber(Token& t) {
        advance();
        std::uint64_t v = 0;
        int digits = 0;
        while (hexvalue(at()) >= 0) {
            if (digits == 16) fail(QStringLiteral("Hexadecimal number too large"), t.line, t.col);
            v = v * 16 + static_cast<std::uint64_t>(hexvalue(at()));
            ++digits;
            advance();
        }
        if (digits == 0) fail(QStringLiteral("Hexadecimal digit expected"), t.line, t.col);
        t.kind = Tok::Integer;
        t.ival = static_cast<std::int64_t>(v);
    }

    // Quoted pieces and #nn character codes written next to each other
    // make one string.
    void string(Token& t) {
        QString s;
        for (;;) {
            if (at() == '\'') {
                advance();
                for (;;) {
                    if (pos_ >= src_.size() || at() == '\n' || at() == '\r')
                        fail(QStringLiteral("Unterminated string"), t.line, t.col);
                    if (at() == '\'') {
                        if (at(1) == '\'') {
                            s += '\'';
                            advance();
                            advance();
                            continue;
                        }
                        advance();
                        break;
                    }
                    s += at();
                    advance();
                }
            } else if (at() == '#') {
                const int cc = col();
                advance();
                std::uint32_t code = 0;
                int digits = 0;
                if (at() == '$') {
                    advance();
                    while (hexvalue(at()) >= 0 && digits < 7) {
                        code = code * 16 + static_cast<std::uint32_t>(hexvalue(at()));
                        ++digits;
                        advance();
                    }
                } else {
                    while (isdigit(at()) && digits < 8) {
                        code = code * 10 + static_cast<std::uint32_t>(at().unicode() - '0');
                        ++digits;
                        advance();
                    }
                }
                if (digits == 0 || code > 0x10FFFF) fail(QStringLiteral("Invalid character code"), t.line, cc);
                const char32_t cp = code;
                s += QString::fromUcs4(&cp, 1);
            } else {
                break;
            }
        }
        t.kind = Tok::String;
        t.text = s;
    }

    const QString& src_;
    qsizetype pos_ = 0;
    qsizetype linestart_ = 0;
    int line_ = 1;
};

}  // namespace

std::vector<Token> tokenize(const QString& source) { return Lexer(source).run(); }

QString tokname(Tok kind) {
    switch (kind) {
        case Tok::End: return QStringLiteral("end of script");
        case Tok::Ident: return QStringLiteral("identifier");
        case Tok::Integer:
        case Tok::Real: return QStringLiteral("number");
        case Tok::String: return QStringLiteral("string");
        case Tok::Plus: return QStringLiteral("'+'");
        case Tok::Minus: return QStringLiteral("'-'");
        case Tok::Star: return QStringLiteral("'*'");
        case Tok::Slash: return QStringLiteral("'/'");
        case Tok::Assign: return QStringLiteral("':='");
        case Tok::Eq: return QStringLiteral("'='");
        case Tok::Ne: return QStringLiteral("'<>'");
        case Tok::Lt: return QStringLiteral("'<'");
        case Tok::Gt: return QStringLiteral("'>'");
        case Tok::Le: return QStringLiteral("'<='");
        case Tok::Ge: return QStringLiteral("'>='");
        case Tok::LParen: return QStringLiteral("'('");
        case Tok::RParen: return QStringLiteral("')'");
        case Tok::LBracket: return QStringLiteral("'['");
        case Tok::RBracket: return QStringLiteral("']'");
        case Tok::Comma: return QStringLiteral("','");
        case Tok::Semicolon: return QStringLiteral("';'");
        case Tok::Colon: return QStringLiteral("':'");
        case Tok::Dot: return QStringLiteral("'.'");
        case Tok::DotDot: return QStringLiteral("'..'");
        default: break;
    }
    for (auto it = reserved().cbegin(); it != reserved().cend(); ++it)
        if (it.value() == kind) return QStringLiteral("'%1'").arg(it.key());
    return QString();
}

QString describe(const Token& t) {
    switch (t.kind) {
        case Tok::Ident: return QStringLiteral("'%1'").arg(t.text);
        case Tok::Integer: return QStringLiteral("'%1'").arg(t.ival);
        case Tok::Real: return QStringLiteral("'%1'").arg(t.dval);
        case Tok::String: return QStringLiteral("string '%1'").arg(t.text);
        default: return tokname(t.kind);
    }
}

}  // namespace stelk::script
