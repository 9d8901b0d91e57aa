// PredicateParser.cpp: a lexer and a recursive-descent parser of the
// predicate format syntax, over the format's UTF-16 units.
#include "PredicateParser.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSComparisonPredicate.h>
#include <Foundation/NSCompoundPredicate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSExpression.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSOrderedSet.h>
#include <Foundation/NSSet.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace predicate_format {

namespace {

enum class Keyword {
    None,
    And,
    Or,
    Not,
    In,
    Between,
    BeginsWith,
    EndsWith,
    Contains,
    Like,
    Matches,
    Any,
    Some,
    All,
    NoneModifier,
    Self,
    Nil,
    True,
    False,
    TruePredicate,
    FalsePredicate,
};

struct KeywordName {
    const char* name;
    Keyword keyword;
};

constexpr KeywordName kKeywords[] = {
    { "AND", Keyword::And },
    { "OR", Keyword::Or },
    { "NOT", Keyword::Not },
    { "IN", Keyword::In },
    { "BETWEEN", Keyword::Between },
    { "BEGINSWITH", Keyword::BeginsWith },
    { "ENDSWITH", Keyword::EndsWith },
    { "CONTAINS", Keyword::Contains },
    { "LIKE", Keyword::Like },
    { "MATCHES", Keyword::Matches },
    { "ANY", Keyword::Any },
    { "SOME", Keyword::Some },
    { "ALL", Keyword::All },
    { "NONE", Keyword::NoneModifier },
    { "SELF", Keyword::Self },
    { "NIL", Keyword::Nil },
    { "NULL", Keyword::Nil },
    { "TRUE", Keyword::True },
    { "YES", Keyword::True },
    { "FALSE", Keyword::False },
    { "NO", Keyword::False },
    { "TRUEPREDICATE", Keyword::TruePredicate },
    { "FALSEPREDICATE", Keyword::FalsePredicate },
};

Keyword keywordOf(std::u16string_view text)
{
    for (const KeywordName& entry : kKeywords) {
        std::string_view name = entry.name;
        if (name.size() != text.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i) {
            char16_t c = text[i];
            if (c >= 'a' && c <= 'z')
                c = static_cast<char16_t>(c - 'a' + 'A');
            same = c == static_cast<char16_t>(name[i]);
        }
        if (same)
            return entry.keyword;
    }
    return Keyword::None;
}

enum class TokenKind {
    End,
    Word, // an identifier or key path; `keyword` set when it is a reserved word
    Number,
    String,
    Variable,
    Argument, // a % directive
    Operator, // == != < <= > >= && || !
    Minus,
    LeftParen,
    RightParen,
    LeftBrace,
    RightBrace,
    LeftBracket,
    RightBracket,
    Comma,
};

enum class Directive { Object, KeyPath, SignedInteger, UnsignedInteger, Double, CString };

struct Token {
    TokenKind kind { TokenKind::End };
    std::u16string text;
    Keyword keyword { Keyword::None };
    Ref<NSObject> value; // numbers and strings
    Directive directive { Directive::Object };
    int integerBits { 32 };
};

// Unwinds to parse(), which raises with the whole format.
struct SyntaxError { };

// Nesting beyond this is refused rather than risking the stack.
constexpr int kMaximumDepth = 256;

bool isWordStart(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '@' || c == '#' || c >= 0x80;
}

bool isWordPart(char16_t c)
{
    return isWordStart(c) || (c >= '0' && c <= '9') || c == '.';
}

bool isDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}

class Lexer {
public:
    explicit Lexer(std::u16string_view text)
        : m_text(text)
    {
    }

    Token next()
    {
        skipSpace();
        Token token;
        if (m_position >= m_text.size())
            return token;
        char16_t c = m_text[m_position];
        auto single = [&](TokenKind kind) {
            ++m_position;
            token.kind = kind;
            return token;
        };
        switch (c) {
        case '(':
            return single(TokenKind::LeftParen);
        case ')':
            return single(TokenKind::RightParen);
        case '{':
            return single(TokenKind::LeftBrace);
        case '}':
            return single(TokenKind::RightBrace);
        case '[':
            return single(TokenKind::LeftBracket);
        case ']':
            return single(TokenKind::RightBracket);
        case ',':
            return single(TokenKind::Comma);
        case '-':
            return single(TokenKind::Minus);
        case '\'':
        case '"':
            return string(c);
        case '$':
            return variable();
        case '%':
            return directive();
        default:
            break;
        }
        if (isDigit(c) || (c == '.' && m_position + 1 < m_text.size() && isDigit(m_text[m_position + 1])))
            return number();
        if (isWordStart(c))
            return word();
        return operatorToken();
    }

private:
    void skipSpace()
    {
        while (m_position < m_text.size()) {
            char16_t c = m_text[m_position];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                break;
            ++m_position;
        }
    }

    char16_t peek(size_t offset = 0) const
    {
        return m_position + offset < m_text.size() ? m_text[m_position + offset] : 0;
    }

    Token operatorToken()
    {
        static constexpr const char* kOperators[] = { "==", "!=", "<>", "<=", "=<", ">=", "=>", "&&", "||", "=", "<", ">", "!" };
        for (const char* candidate : kOperators) {
            std::string_view op = candidate;
            bool matches = true;
            for (size_t i = 0; i < op.size() && matches; ++i)
                matches = peek(i) == static_cast<char16_t>(op[i]);
            if (!matches)
                continue;
            m_position += op.size();
            Token token;
            token.kind = TokenKind::Operator;
            token.text.assign(op.begin(), op.end());
            return token;
        }
        throw SyntaxError();
    }

    Token word()
    {
        size_t start = m_position;
        bool escaped = m_text[m_position] == '#';
        while (m_position < m_text.size() && isWordPart(m_text[m_position]))
            ++m_position;
        Token token;
        token.kind = TokenKind::Word;
        token.text.assign(m_text.substr(start, m_position - start));
        if (!escaped && token.text.find(u'.') == std::u16string::npos)
            token.keyword = keywordOf(token.text);
        return token;
    }

    Token number()
    {
        size_t start = m_position;
        Token token;
        token.kind = TokenKind::Number;
        if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
            m_position += 2;
            unsigned long long value = 0;
            size_t digits = 0;
            for (;; ++m_position, ++digits) {
                char16_t c = peek();
                int digit = isDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
                if (digit < 0)
                    break;
                if (value >> 60)
                    throw SyntaxError();
                value = value * 16 + static_cast<unsigned>(digit);
            }
            if (!digits)
                throw SyntaxError();
            token.value = NSNumber::numberWithLongLong(static_cast<long long>(value));
            return token;
        }
        bool isReal = false;
        while (isDigit(peek()))
            ++m_position;
        if (peek() == '.' && isDigit(peek(1))) {
            isReal = true;
            ++m_position;
            while (isDigit(peek()))
                ++m_position;
        }
        if ((peek() == 'e' || peek() == 'E') && (isDigit(peek(1)) || ((peek(1) == '-' || peek(1) == '+') && isDigit(peek(2))))) {
            isReal = true;
            m_position += 2;
            while (isDigit(peek()))
                ++m_position;
        }
        if (isWordStart(peek()))
            throw SyntaxError();
        std::string text;
        for (size_t i = start; i < m_position; ++i)
            text.push_back(static_cast<char>(m_text[i]));
        if (!isReal) {
            errno = 0;
            char* end = nullptr;
            long long value = std::strtoll(text.c_str(), &end, 10);
            if (errno != ERANGE && end && !*end) {
                token.value = value >= INT32_MIN && value <= INT32_MAX ? NSNumber::numberWithInt(static_cast<int32_t>(value)) : NSNumber::numberWithLongLong(value);
                return token;
            }
        }
        double value = std::strtod(text.c_str(), nullptr);
        if (!std::isfinite(value))
            throw SyntaxError();
        token.value = NSNumber::numberWithDouble(value);
        return token;
    }

    Token string(char16_t quote)
    {
        ++m_position;
        std::u16string text;
        for (;;) {
            if (m_position >= m_text.size())
                throw SyntaxError();
            char16_t c = m_text[m_position++];
            if (c == quote)
                break;
            if (c != '\\') {
                text.push_back(c);
                continue;
            }
            if (m_position >= m_text.size())
                throw SyntaxError();
            char16_t escaped = m_text[m_position++];
            switch (escaped) {
            case 'n':
                text.push_back('\n');
                break;
            case 't':
                text.push_back('\t');
                break;
            case 'r':
                text.push_back('\r');
                break;
            case '0':
                text.push_back(0);
                break;
            case 'u': {
                char16_t unit = 0;
                for (int i = 0; i < 4; ++i) {
                    char16_t h = peek();
                    int digit = isDigit(h) ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
                    if (digit < 0)
                        throw SyntaxError();
                    unit = static_cast<char16_t>(unit * 16 + digit);
                    ++m_position;
                }
                text.push_back(unit);
                break;
            }
            default:
                text.push_back(escaped);
                break;
            }
        }
        Token token;
        token.kind = TokenKind::String;
        token.value = make<NSString>(std::move(text));
        return token;
    }

    Token variable()
    {
        ++m_position;
        size_t start = m_position;
        while (m_position < m_text.size() && (isWordStart(m_text[m_position]) || isDigit(m_text[m_position])) && m_text[m_position] != '#' && m_text[m_position] != '@')
            ++m_position;
        if (m_position == start)
            throw SyntaxError();
        Token token;
        token.kind = TokenKind::Variable;
        token.text.assign(m_text.substr(start, m_position - start));
        return token;
    }

    Token directive()
    {
        ++m_position;
        Token token;
        token.kind = TokenKind::Argument;
        char16_t c = peek();
        if (c == '@' || c == 'K') {
            ++m_position;
            token.directive = c == '@' ? Directive::Object : Directive::KeyPath;
            return token;
        }
        int longs = 0;
        bool isShort = false;
        while (peek() == 'l' || peek() == 'q' || peek() == 'h' || peek() == 'z') {
            if (peek() == 'h')
                isShort = true;
            else
                longs += peek() == 'q' ? 2 : 1;
            ++m_position;
        }
        c = peek();
        ++m_position;
        switch (c) {
        case 'd':
        case 'i':
            token.directive = Directive::SignedInteger;
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            token.directive = Directive::UnsignedInteger;
            break;
        case 'f':
        case 'g':
        case 'e':
            token.directive = Directive::Double;
            return token;
        case 's':
            if (longs || isShort)
                throw SyntaxError();
            token.directive = Directive::CString;
            return token;
        default:
            throw SyntaxError();
        }
        token.integerBits = isShort ? 16 : longs >= 2 ? 64 : 32;
        return token;
    }

    std::u16string_view m_text;
    size_t m_position { 0 };
};

class Parser {
public:
    Parser(NSString* format, ArgumentReader& arguments)
        : m_lexer(format->characters())
        , m_arguments(arguments)
    {
        advance();
    }

    Ref<NSPredicate> parseAll()
    {
        Ref<NSPredicate> predicate = parseOr();
        if (m_token.kind != TokenKind::End)
            throw SyntaxError();
        return predicate;
    }

private:
    void advance() { m_token = m_lexer.next(); }

    bool isKeyword(Keyword keyword) const { return m_token.kind == TokenKind::Word && m_token.keyword == keyword; }
    bool isOperator(const char16_t* text) const { return m_token.kind == TokenKind::Operator && m_token.text == text; }

    void expect(TokenKind kind)
    {
        if (m_token.kind != kind)
            throw SyntaxError();
        advance();
    }

    struct DepthScope {
        explicit DepthScope(int& depth)
            : m_depth(depth)
        {
            if (++m_depth > kMaximumDepth)
                throw SyntaxError();
        }
        ~DepthScope() { --m_depth; }
        int& m_depth;
    };

    Ref<NSPredicate> compound(NSCompoundPredicateType type, Ref<NSMutableArray> parts)
    {
        if (parts->count() == 1)
            return Ref<NSPredicate>(cast<NSPredicate>(parts->objectAtIndex(0)));
        return make<NSCompoundPredicate>(type, parts.get());
    }

    Ref<NSPredicate> parseOr()
    {
        DepthScope depth { m_depth };
        Ref<NSMutableArray> parts = NSMutableArray::array();
        parts->addObject(parseAnd());
        while (isKeyword(Keyword::Or) || isOperator(u"||")) {
            advance();
            parts->addObject(parseAnd());
        }
        return compound(NSOrPredicateType, parts);
    }

    Ref<NSPredicate> parseAnd()
    {
        Ref<NSMutableArray> parts = NSMutableArray::array();
        parts->addObject(parseNot());
        while (isKeyword(Keyword::And) || isOperator(u"&&")) {
            advance();
            parts->addObject(parseNot());
        }
        return compound(NSAndPredicateType, parts);
    }

    Ref<NSPredicate> parseNot()
    {
        DepthScope depth { m_depth };
        if (isKeyword(Keyword::Not) || isOperator(u"!")) {
            advance();
            return NSCompoundPredicate::notPredicateWithSubpredicate(parseNot());
        }
        return parsePrimary();
    }

    Ref<NSPredicate> parsePrimary()
    {
        if (m_token.kind == TokenKind::LeftParen) {
            advance();
            Ref<NSPredicate> inner = parseOr();
            expect(TokenKind::RightParen);
            return inner;
        }
        if (isKeyword(Keyword::TruePredicate) || isKeyword(Keyword::FalsePredicate)) {
            bool value = isKeyword(Keyword::TruePredicate);
            advance();
            return NSPredicate::predicateWithValue(value);
        }
        return parseComparison();
    }

    Ref<NSPredicate> parseComparison()
    {
        NSComparisonPredicateModifier modifier = NSDirectPredicateModifier;
        bool isNone = false;
        if (isKeyword(Keyword::Any) || isKeyword(Keyword::Some)) {
            modifier = NSAnyPredicateModifier;
            advance();
        } else if (isKeyword(Keyword::All)) {
            modifier = NSAllPredicateModifier;
            advance();
        } else if (isKeyword(Keyword::NoneModifier)) {
            modifier = NSAnyPredicateModifier;
            isNone = true;
            advance();
        }
        Ref<NSExpression> left = parseExpression();
        NSPredicateOperatorType type = parseOperator();
        NSUInteger options = parseOptions();
        Ref<NSExpression> right = parseExpression();
        Ref<NSPredicate> comparison = NSComparisonPredicate::predicateWithLeftExpression(left, right, modifier, type, options);
        if (isNone)
            return NSCompoundPredicate::notPredicateWithSubpredicate(comparison);
        return comparison;
    }

    NSPredicateOperatorType parseOperator()
    {
        std::optional<NSPredicateOperatorType> type;
        if (m_token.kind == TokenKind::Operator) {
            const std::u16string& op = m_token.text;
            if (op == u"==" || op == u"=")
                type = NSEqualToPredicateOperatorType;
            else if (op == u"!=" || op == u"<>")
                type = NSNotEqualToPredicateOperatorType;
            else if (op == u"<")
                type = NSLessThanPredicateOperatorType;
            else if (op == u"<=" || op == u"=<")
                type = NSLessThanOrEqualToPredicateOperatorType;
            else if (op == u">")
                type = NSGreaterThanPredicateOperatorType;
            else if (op == u">=" || op == u"=>")
                type = NSGreaterThanOrEqualToPredicateOperatorType;
        } else if (m_token.kind == TokenKind::Word) {
            switch (m_token.keyword) {
            case Keyword::In:
                type = NSInPredicateOperatorType;
                break;
            case Keyword::Between:
                type = NSBetweenPredicateOperatorType;
                break;
            case Keyword::BeginsWith:
                type = NSBeginsWithPredicateOperatorType;
                break;
            case Keyword::EndsWith:
                type = NSEndsWithPredicateOperatorType;
                break;
            case Keyword::Contains:
                type = NSContainsPredicateOperatorType;
                break;
            case Keyword::Like:
                type = NSLikePredicateOperatorType;
                break;
            case Keyword::Matches:
                type = NSMatchesPredicateOperatorType;
                break;
            default:
                break;
            }
        }
        if (!type)
            throw SyntaxError();
        advance();
        return *type;
    }

    NSUInteger parseOptions()
    {
        if (m_token.kind != TokenKind::LeftBracket)
            return 0;
        advance();
        if (m_token.kind != TokenKind::Word || m_token.keyword != Keyword::None)
            throw SyntaxError();
        NSUInteger options = 0;
        for (char16_t c : m_token.text) {
            switch (c) {
            case 'c':
                options |= NSCaseInsensitivePredicateOption;
                break;
            case 'd':
                options |= NSDiacriticInsensitivePredicateOption;
                break;
            case 'n':
                options |= NSNormalizedPredicateOption;
                break;
            default:
                throw SyntaxError();
            }
        }
        advance();
        expect(TokenKind::RightBracket);
        return options;
    }

    Ref<NSExpression> parseExpression()
    {
        DepthScope depth { m_depth };
        switch (m_token.kind) {
        case TokenKind::LeftBrace: {
            advance();
            Ref<NSMutableArray> elements = NSMutableArray::array();
            if (m_token.kind != TokenKind::RightBrace) {
                elements->addObject(parseExpression());
                while (m_token.kind == TokenKind::Comma) {
                    advance();
                    elements->addObject(parseExpression());
                }
            }
            expect(TokenKind::RightBrace);
            return NSExpression::expressionForAggregate(elements);
        }
        case TokenKind::Number:
        case TokenKind::String: {
            Ref<NSObject> value = m_token.value;
            advance();
            return NSExpression::expressionForConstantValue(value);
        }
        case TokenKind::Minus: {
            advance();
            if (m_token.kind != TokenKind::Number)
                throw SyntaxError();
            auto* number = cast<NSNumber>(m_token.value.get());
            Ref<NSNumber> negated;
            if (number->kind() == NSNumber::Kind::Double)
                negated = NSNumber::numberWithDouble(-number->doubleValue());
            else if (number->longLongValue() == INT64_MIN)
                throw SyntaxError();
            else
                negated = NSNumber::numberWithLongLong(-number->longLongValue());
            advance();
            return NSExpression::expressionForConstantValue(negated);
        }
        case TokenKind::Variable: {
            Ref<NSString> name = make<NSString>(m_token.text);
            advance();
            return NSExpression::expressionForVariable(name);
        }
        case TokenKind::Argument: {
            Directive directive = m_token.directive;
            int bits = m_token.integerBits;
            advance();
            return argumentExpression(directive, bits);
        }
        case TokenKind::Word:
            return wordExpression();
        default:
            throw SyntaxError();
        }
    }

    Ref<NSExpression> argumentExpression(Directive directive, int bits)
    {
        switch (directive) {
        case Directive::Object:
            return NSExpression::expressionForConstantValue(m_arguments.nextObject());
        case Directive::KeyPath: {
            Ref<NSObject> keyPath = m_arguments.nextObject();
            auto* string = dyn_cast<NSString>(keyPath.get());
            if (!string || !string->length())
                NSException::raise(NSInvalidArgumentException, "Invalid keypath %@ passed to setKeyPath:", keyPath.get());
            return NSExpression::expressionForKeyPath(string);
        }
        case Directive::SignedInteger:
            return NSExpression::expressionForConstantValue(m_arguments.nextInteger(false, bits));
        case Directive::UnsignedInteger:
            return NSExpression::expressionForConstantValue(m_arguments.nextInteger(true, bits));
        case Directive::Double:
            return NSExpression::expressionForConstantValue(m_arguments.nextDouble());
        case Directive::CString:
            return NSExpression::expressionForConstantValue(m_arguments.nextCString());
        }
        throw SyntaxError();
    }

    Ref<NSExpression> wordExpression()
    {
        Keyword keyword = m_token.keyword;
        std::u16string text = m_token.text;
        switch (keyword) {
        case Keyword::Self:
            advance();
            return NSExpression::expressionForEvaluatedObject();
        case Keyword::Nil:
            advance();
            return NSExpression::expressionForConstantValue(nullptr);
        case Keyword::True:
        case Keyword::False:
            advance();
            return NSExpression::expressionForConstantValue(NSNumber::numberWithBool(keyword == Keyword::True));
        case Keyword::None:
            break;
        default:
            throw SyntaxError();
        }
        advance();
        return NSExpression::expressionForKeyPath(keyPathFromWord(text));
    }

    // "a.#in.@count": each component a name, # escapes dropped; "SELF." at
    // the front is the evaluated object's own key path.
    static Ref<NSString> keyPathFromWord(std::u16string_view word)
    {
        std::u16string path;
        size_t start = 0;
        bool first = true;
        for (;;) {
            size_t dot = word.find(u'.', start);
            std::u16string_view component = word.substr(start, dot == std::u16string_view::npos ? std::u16string_view::npos : dot - start);
            if (!component.empty() && component.front() == '#')
                component.remove_prefix(1);
            if (component.empty() || component.find(u'#') != std::u16string_view::npos || isDigit(component.front()))
                throw SyntaxError();
            bool isSelf = first && dot != std::u16string_view::npos && keywordOf(component) == Keyword::Self && word.front() != '#';
            if (!isSelf) {
                if (!path.empty())
                    path.push_back('.');
                path.append(component);
            }
            first = false;
            if (dot == std::u16string_view::npos)
                break;
            start = dot + 1;
        }
        if (path.empty())
            throw SyntaxError();
        return make<NSString>(std::move(path));
    }

    Lexer m_lexer;
    ArgumentReader& m_arguments;
    Token m_token;
    int m_depth { 0 };
};

bool isReservedWord(std::u16string_view component)
{
    return keywordOf(component) != Keyword::None;
}

void appendQuoted(NSMutableString* out, NSString* string)
{
    std::u16string text = u"\"";
    for (char16_t c : string->characters()) {
        switch (c) {
        case '"':
            text += u"\\\"";
            break;
        case '\\':
            text += u"\\\\";
            break;
        case '\n':
            text += u"\\n";
            break;
        case '\t':
            text += u"\\t";
            break;
        case '\r':
            text += u"\\r";
            break;
        default:
            if (c < 0x20) {
                static const char* const kHex = "0123456789abcdef";
                text += u"\\u00";
                text.push_back(static_cast<char16_t>(kHex[c >> 4]));
                text.push_back(static_cast<char16_t>(kHex[c & 15]));
            } else {
                text.push_back(c);
            }
        }
    }
    text.push_back('"');
    out->appendString(make<NSString>(std::move(text)));
}

void appendElements(NSMutableString* out, NSObject* collection)
{
    out->appendString(NSSTR("{"));
    bool first = true;
    auto append = [&](NSObject* element) {
        if (!first)
            out->appendString(NSSTR(", "));
        first = false;
        out->appendString(formatConstant(element == NSNull::null() ? nullptr : element));
    };
    if (auto* array = dyn_cast<NSArray>(collection)) {
        for (NSObject* element : *array)
            append(element);
    } else if (auto* set = dyn_cast<NSSet>(collection)) {
        for (NSObject* element : *set)
            append(element);
    } else if (auto* orderedSet = dyn_cast<NSOrderedSet>(collection)) {
        for (NSObject* element : *orderedSet)
            append(element);
    }
    out->appendString(NSSTR("}"));
}

} // namespace

Ref<NSString> formatConstant(NSObject* value)
{
    if (!value)
        return NSSTR("nil");
    Ref<NSMutableString> out = NSMutableString::string();
    if (auto* string = dyn_cast<NSString>(value)) {
        appendQuoted(out, string);
        return out;
    }
    if (auto* number = dyn_cast<NSNumber>(value)) {
        if (number->isBoolean())
            return number->boolValue() ? NSSTR("1") : NSSTR("0");
        return number->stringValue();
    }
    if (dyn_cast<NSArray>(value) || dyn_cast<NSSet>(value) || dyn_cast<NSOrderedSet>(value)) {
        appendElements(out, value);
        return out;
    }
    return value->description();
}

Ref<NSString> formatKeyPath(NSString* keyPath)
{
    std::u16string_view path = keyPath->characters();
    std::u16string out;
    size_t start = 0;
    for (;;) {
        size_t dot = path.find(u'.', start);
        std::u16string_view component = path.substr(start, dot == std::u16string_view::npos ? std::u16string_view::npos : dot - start);
        if (isReservedWord(component))
            out.push_back('#');
        out.append(component);
        if (dot == std::u16string_view::npos)
            break;
        out.push_back('.');
        start = dot + 1;
    }
    return make<NSString>(std::move(out));
}

Ref<NSPredicate> parse(NSString* format, ArgumentReader& arguments)
{
    if (!format)
        NSException::raise(NSInvalidArgumentException, "%s: format string is nil", "+[NSPredicate predicateWithFormat:]");
    try {
        Parser parser(format, arguments);
        return parser.parseAll();
    } catch (const SyntaxError&) {
        NSException::raise(NSInvalidArgumentException, "Unable to parse the format string \"%@\"", format);
    }
}

} // namespace predicate_format
