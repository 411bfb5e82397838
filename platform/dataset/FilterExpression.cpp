/*
 * Parses a filter text into a tree of nodes once, then evaluates the tree against rows whose
 * values come from a getter supplied by the caller. The Parser tokenizes the whole text first and
 * then descends by precedence: OR, then AND, then NOT and parentheses, then comparisons. Each
 * field position it meets is recorded in the caller's list. At parse time, comparisons also settle
 * NULL tests, bare boolean fields and 'text*' prefix patterns, and constants are converted to the
 * type of the field they are compared with, so evaluation only reads and compares values. Any
 * parse error raises EDatabaseError with the text quoted.
 */
#include "FilterExpression.h"

#include "DatabaseError.h"
#include "ValueCompare.h"

#include <QDate>

// A node is either a logical operator over its children or a test on the operands a and b. Or and
// And use left and right; Not uses left only.
struct TFilterExpression::Node {
    enum Kind { Or, And, Not, Compare, IsNull, IsTrue };
    enum Op { Eq, Ne, Lt, Gt, Le, Ge };
    // An operand either reads a field by position for each row or holds a constant. An invalid
    // constant stands for NULL. text selects textual comparison.
    struct Operand {
        int field = -1; // position of the field, or -1 for a constant
        TFieldType type = ftUnknown;
        QVariant constant;
        bool text = false;
    };

    Kind kind = Compare;
    std::unique_ptr<Node> left, right;
    Op op = Eq;
    Operand a, b;
    // Turns an IsNull test into IS NOT NULL.
    bool negate = false;
    // `Field = 'abc*'`: the text before the asterisk, when partial compare is on
    bool hasPrefix = false;
    QString prefix;
};

namespace {

// pos is the zero-based offset in the text; error messages show it one-based.
struct Token {
    enum Type { End, Ident, String, Number, Op, LParen, RParen } type = End;
    QString text;
    int pos = 0;
};

class Parser {
public:
    // The constructor tokenizes, so lexical errors are raised before parse is ever called.
    Parser(const QString &text, const QList<TFieldDef> &fields, QList<int> &used)
        : FText(text)
        , FFields(fields)
        , FUsed(used) {
        tokenize();
    }

    std::unique_ptr<TFilterExpression::Node> parse() {
        // Only the End token is present, meaning the text is empty or all whitespace.
        if (FTokens.size() == 1)
            fail(QStringLiteral("the expression is empty"));
        auto node = parseOr();
        // Tokens left after a complete expression are an error reported at the first of them, for
        // example the B in "A = 1 B".
        if (peek().type != Token::End)
            fail(QStringLiteral("unexpected '%1' at position %2").arg(peek().text).arg(peek().pos + 1));
        return node;
    }

private:
    using Node = TFilterExpression::Node;

    [[noreturn]] void fail(const QString &detail) const {
        // Long texts are cut to 200 characters so error messages stay bounded.
        const QString shown = FText.size() > 200 ? FText.left(200) + QStringLiteral("...") : FText;
        throw EDatabaseError(QStringLiteral("Invalid filter expression \"%1\": %2").arg(shown, detail));
    }

    void tokenize() {
        const int n = int(FText.size());
        int i = 0;
        while (i < n) {
            const QChar c = FText.at(i);
            if (c.isSpace()) {
                ++i;
                continue;
            }
            Token t;
            t.pos = i;
            // Either quote sign may enclose text, and a doubled quote inside stands for one, so
            // 'O''Brien' yields O'Brien.
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                const QChar quote = c;
                QString value;
                int j = i + 1;
                bool closed = false;
                while (j < n) {
                    if (FText.at(j) == quote) {
                        if (j + 1 < n && FText.at(j + 1) == quote) {
                            value += quote;
                            j += 2;
                            continue;
                        }
                        closed = true;
                        break;
                    }
                    value += FText.at(j++);
                }
                if (!closed)
                    fail(QStringLiteral("missing closing quote for the text at position %1").arg(i + 1));
                t.type = Token::String;
                t.text = value;
                // Moves past the closing quote.
                i = j + 1;
            } else if (c == QLatin1Char('[')) {
                const int close = int(FText.indexOf(QLatin1Char(']'), i + 1));
                if (close < 0)
                    fail(QStringLiteral("missing ']' for the name at position %1").arg(i + 1));
                t.type = Token::Ident;
                // Bracketed names may hold spaces or other signs; spaces at the ends are trimmed,
                // so [ Order Date ] names "Order Date".
                t.text = FText.mid(i + 1, close - i - 1).trimmed();
                i = close + 1;
            } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && FText.at(i + 1).isDigit())) {
                int j = i;
                while (j < n && (FText.at(j).isDigit() || FText.at(j) == QLatin1Char('.')))
                    ++j;
                t.type = Token::Number;
                t.text = FText.mid(i, j - i);
                i = j;
            } else if (c.isLetter() || c == QLatin1Char('_')) {
                int j = i;
                while (j < n && (FText.at(j).isLetterOrNumber() || FText.at(j) == QLatin1Char('_')))
                    ++j;
                t.type = Token::Ident;
                t.text = FText.mid(i, j - i);
                i = j;
            } else if (c == QLatin1Char('(')) {
                t.type = Token::LParen;
                t.text = c;
                ++i;
            } else if (c == QLatin1Char(')')) {
                t.type = Token::RParen;
                t.text = c;
                ++i;
            } else if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('=') ||
                       c == QLatin1Char('!') || c == QLatin1Char('-')) {
                // '-' is kept as an operator token so parseOperand can read it as a sign. A lone
                // '!' is rejected here, and '!' is accepted only as part of "!=".
                t.type = Token::Op;
                const QString two = FText.mid(i, 2);
                if (two == QLatin1String("<=") || two == QLatin1String(">=") || two == QLatin1String("<>") ||
                    two == QLatin1String("!=")) {
                    t.text = two;
                    i += 2;
                } else if (c == QLatin1Char('!')) {
                    fail(QStringLiteral("unexpected '!' at position %1").arg(i + 1));
                } else {
                    t.text = c;
                    ++i;
                }
            } else {
                fail(QStringLiteral("unexpected '%1' at position %2").arg(c).arg(i + 1));
            }
            FTokens.append(t);
        }
        Token end;
        end.pos = n;
        FTokens.append(end);
    }

    const Token &peek() const { return FTokens.at(FIndex); }
    Token take() { return FTokens.at(FIndex++); }
    bool isKeyword(const Token &t, const char *word) const {
        return t.type == Token::Ident && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool acceptKeyword(const char *word) {
        if (isKeyword(peek(), word)) {
            ++FIndex;
            return true;
        }
        return false;
    }

    // Builds a left-leaning chain, so "A or B or C" becomes Or(Or(A, B), C). AND binds tighter
    // because each side is parsed by parseAnd.
    std::unique_ptr<Node> parseOr() {
        auto left = parseAnd();
        while (acceptKeyword("or")) {
            auto node = std::make_unique<Node>();
            node->kind = Node::Or;
            node->left = std::move(left);
            node->right = parseAnd();
            left = std::move(node);
        }
        return left;
    }

    std::unique_ptr<Node> parseAnd() {
        auto left = parseUnary();
        while (acceptKeyword("and")) {
            auto node = std::make_unique<Node>();
            node->kind = Node::And;
            node->left = std::move(left);
            node->right = parseUnary();
            left = std::move(node);
        }
        return left;
    }

    // Bounds keep the recursive parser, evaluation and clean-up within the stack.
    static constexpr int MaxNesting = 64;
    static constexpr int MaxComparisons = 1000;

    // Counts depth for as long as a parseUnary frame is live. The destructor also runs when fail
    // throws, so the count stays correct.
    struct Nest {
        explicit Nest(Parser &p)
            : FParser(p) {
            if (++FParser.FDepth > MaxNesting)
                FParser.fail(QStringLiteral("nested more than %1 levels deep").arg(MaxNesting));
        }
        ~Nest() { --FParser.FDepth; }
        Parser &FParser;
    };

    // Each call adds one level, so every NOT and every parenthesis counts toward MaxNesting; "((A
    // = 1))" uses three levels.
    std::unique_ptr<Node> parseUnary() {
        const Nest nest(*this);
        if (acceptKeyword("not")) {
            auto node = std::make_unique<Node>();
            node->kind = Node::Not;
            node->left = parseUnary();
            return node;
        }
        if (peek().type == Token::LParen) {
            take();
            auto node = parseOr();
            if (peek().type != Token::RParen)
                fail(QStringLiteral("missing ')' at position %1").arg(peek().pos + 1));
            take();
            return node;
        }
        return parseComparison();
    }

    Node::Operand parseOperand() {
        Node::Operand operand;
        const Token t = take();
        switch (t.type) {
        case Token::String:
            operand.constant = t.text;
            operand.text = true;
            return operand;
        case Token::Number:
            operand.constant = number(t);
            return operand;
        case Token::Op:
            // A minus sign directly before a number makes a negative constant. A minus before
            // anything else is reported as unexpected.
            if (t.text == QLatin1String("-") && peek().type == Token::Number) {
                const QVariant v = number(take());
                operand.constant =
                    v.typeId() == QMetaType::Double ? QVariant(-v.toDouble()) : QVariant(-v.toLongLong());
                return operand;
            }
            break;
        case Token::Ident: {
            // NULL gives an operand with no field and an invalid constant, which is the form the
            // null checks in parseComparison look for.
            if (t.text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
                return operand;
            if (t.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
                operand.constant = true;
                return operand;
            }
            if (t.text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
                operand.constant = false;
                return operand;
            }
            // Field names match without regard to case, and the first match wins. Each position is
            // added to FUsed only once.
            for (int i = 0; i < FFields.size(); ++i) {
                if (FFields[i].Name.compare(t.text, Qt::CaseInsensitive) == 0) {
                    operand.field = i;
                    operand.type = FFields[i].DataType;
                    operand.text = isTextFieldType(operand.type);
                    if (!FUsed.contains(i))
                        FUsed.append(i);
                    return operand;
                }
            }
            fail(QStringLiteral("field '%1' not found").arg(t.text));
        }
        default:
            break;
        }
        if (t.type == Token::End)
            fail(QStringLiteral("the expression ends too early"));
        fail(QStringLiteral("unexpected '%1' at position %2").arg(t.text).arg(t.pos + 1));
    }

    QVariant number(const Token &t) const {
        bool ok = false;
        // A dot makes the number a double; otherwise it is a qlonglong. Digits beyond the
        // qlonglong range fail as "not a number".
        if (t.text.contains(QLatin1Char('.'))) {
            const double d = t.text.toDouble(&ok);
            if (ok)
                return d;
        } else {
            const qlonglong v = t.text.toLongLong(&ok);
            if (ok)
                return v;
        }
        fail(QStringLiteral("'%1' is not a number").arg(t.text));
    }

    // A constant compared with a field takes the field's type.
    void bind(Node::Operand &constant, const Node::Operand &field) {
        // Only a non-null constant compared with a field is converted. Two constants or two fields
        // keep their values as they are.
        if (constant.field >= 0 || field.field < 0 || constant.constant.isNull())
            return;
        try {
            TFieldDef def = FFields[field.field];
            def.Size = 0; // a longer literal simply never matches
            // 8-bit text types are converted as wide text, so a literal with characters outside 8
            // bits stays as written instead of turning into '?'.
            def.DataType = def.DataType == ftString || def.DataType == ftMemo ? ftWideString : def.DataType;
            // For example, '42' compared with an ftInteger field becomes the int 42, while 'abc'
            // fails and is reported as a type mismatch.
            constant.constant = def.coerce(constant.constant);
            constant.type = field.type;
            constant.text = field.text;
        } catch (const EDatabaseError &) {
            fail(QStringLiteral("'%1' cannot be compared with field '%2' (type mismatch)")
                     .arg(constant.constant.toString(), FFields[field.field].Name));
        }
    }

    std::unique_ptr<Node> parseComparison() {
        if (++FComparisons > MaxComparisons)
            fail(QStringLiteral("more than %1 comparisons").arg(MaxComparisons));
        auto node = std::make_unique<Node>();
        node->a = parseOperand();
        // Handles "X is null" and "X is not null", where X is any operand.
        if (acceptKeyword("is")) {
            node->kind = Node::IsNull;
            node->negate = acceptKeyword("not");
            if (!acceptKeyword("null"))
                fail(QStringLiteral("NULL expected at position %1").arg(peek().pos + 1));
            return node;
        }
        const Token opToken = peek();
        // With no operator after the operand, a boolean field on its own, such as "Active" or "not
        // Active", becomes a truth test; anything else is an error.
        if (opToken.type != Token::Op || opToken.text == QLatin1String("-")) {
            if (node->a.field >= 0 && node->a.type == ftBoolean) {
                node->kind = Node::IsTrue;
                return node;
            }
            if (opToken.type == Token::End)
                fail(QStringLiteral("a comparison operator is missing at the end"));
            fail(QStringLiteral("a comparison operator is missing at position %1").arg(opToken.pos + 1));
        }
        take();
        static const QPair<const char *, Node::Op> ops[] = {
            {"=", Node::Eq}, {"<>", Node::Ne}, {"!=", Node::Ne}, {"<", Node::Lt},
            {">", Node::Gt}, {"<=", Node::Le}, {">=", Node::Ge}};
        for (const auto &[text, op] : ops) {
            if (opToken.text == QLatin1String(text))
                node->op = op;
        }
        node->b = parseOperand();

        // A comparison with the NULL literal becomes an IsNull test, so "X <> null" means IS NOT
        // NULL. The swap puts the non-null operand in a, which is the operand evaluation reads.
        const bool aNull = node->a.field < 0 && node->a.constant.isNull();
        const bool bNull = node->b.field < 0 && node->b.constant.isNull();
        if (aNull || bNull) {
            if (node->op != Node::Eq && node->op != Node::Ne)
                fail(QStringLiteral("NULL can only be compared with = or <>"));
            node->kind = Node::IsNull;
            node->negate = node->op == Node::Ne;
            if (aNull)
                std::swap(node->a, node->b);
            return node;
        }

        // A quoted text ending in '*' matches by prefix (= and <> only).
        for (auto [constant, field] : {std::pair{&node->b, &node->a}, std::pair{&node->a, &node->b}}) {
            if (constant->field < 0 && field->field >= 0 && field->text &&
                constant->constant.typeId() == QMetaType::QString &&
                (node->op == Node::Eq || node->op == Node::Ne)) {
                const QString value = constant->constant.toString();
                if (value.endsWith(QLatin1Char('*'))) {
                    node->hasPrefix = true;
                    node->prefix = value.left(value.size() - 1);
                }
            }
        }
        bind(node->b, node->a);
        bind(node->a, node->b);
        return node;
    }

    QString FText;
    const QList<TFieldDef> &FFields;
    QList<int> &FUsed;
    QList<Token> FTokens;
    int FIndex = 0;
    int FDepth = 0;
    int FComparisons = 0;
};

} // namespace

TFilterExpression::TFilterExpression(const QString &text, const QList<TFieldDef> &fields)
    : FText(text) {
    // The parser writes the referenced field positions directly into FFieldsUsed.
    Parser parser(text, fields, FFieldsUsed);
    FRoot = parser.parse();
}

TFilterExpression::~TFilterExpression() = default;
TFilterExpression::TFilterExpression(TFilterExpression &&) noexcept = default;
TFilterExpression &TFilterExpression::operator=(TFilterExpression &&) noexcept = default;

namespace {

// A field is read through the getter on every call; a constant is read from the node.
const QVariant &operandValue(const TFilterExpression::Node::Operand &operand,
                             const TFilterExpression::ValueGetter &value) {
    return operand.field >= 0 ? value(operand.field) : operand.constant;
}

// The text of a value without copying it when it is text already.
QStringView textOf(const QVariant &v, QString &buffer) {
    // For a QString the view refers to the variant's own storage and is valid while the variant
    // lives. Null gives an empty view, and other types are converted into buffer.
    if (v.typeId() == QMetaType::QString)
        return *static_cast<const QString *>(v.constData());
    if (v.isNull())
        return QStringView();
    buffer = v.toString();
    return buffer;
}

bool evaluate(const TFilterExpression::Node &node, const TFilterExpression::ValueGetter &value, bool ci,
              bool partial) {
    using Node = TFilterExpression::Node;
    switch (node.kind) {
    case Node::Or:
        // Evaluation short-circuits, so the right side is not evaluated when the left side decides
        // the result.
        return evaluate(*node.left, value, ci, partial) || evaluate(*node.right, value, ci, partial);
    case Node::And:
        return evaluate(*node.left, value, ci, partial) && evaluate(*node.right, value, ci, partial);
    case Node::Not:
        return !evaluate(*node.left, value, ci, partial);
    case Node::IsNull: {
        const QVariant &v = operandValue(node.a, value);
        return v.isNull() != node.negate;
    }
    case Node::IsTrue: {
        const QVariant &v = operandValue(node.a, value);
        // A null boolean field counts as false.
        return !v.isNull() && v.toBool();
    }
    case Node::Compare:
        break;
    }
    const QVariant &a = operandValue(node.a, value);
    const QVariant &b = operandValue(node.b, value);
    // The comparison is textual if either side is text. After binding, a constant compared with a
    // text field is text as well.
    const bool text = node.a.text || node.b.text;
    const Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (text) {
        // Empty and null text are alike in a filter.
        QString ca, cb;
        const QStringView sa = textOf(a, ca), sb = textOf(b, cb);
        if (node.hasPrefix && partial) {
            // The subject is the field side: a when it is a text field, otherwise b. With prefix
            // "ab" and case ignored, "ABC" matches, so = gives true and <> gives false.
            const QStringView subject = node.a.field >= 0 && node.a.text ? sa : sb;
            const bool match = subject.startsWith(node.prefix, cs);
            return node.op == Node::Eq ? match : !match;
        }
        // Null text gives an empty view, so Name = '' is true when Name is null.
        const int c = sa.compare(sb, cs);
        switch (node.op) {
        case Node::Eq:
            return c == 0;
        case Node::Ne:
            return c != 0;
        case Node::Lt:
            return c < 0;
        case Node::Gt:
            return c > 0;
        case Node::Le:
            return c <= 0;
        case Node::Ge:
            return c >= 0;
        }
        return false;
    }
    // A non-text comparison with a null side is always false, and that includes <>.
    if (a.isNull() || b.isNull())
        return false;
    // Only the sign of the result is used, and the case flag is passed on.
    const int c = ValueCompare::compare(a, b, ci);
    switch (node.op) {
    case Node::Eq:
        return c == 0;
    case Node::Ne:
        return c != 0;
    case Node::Lt:
        return c < 0;
    case Node::Gt:
        return c > 0;
    case Node::Le:
        return c <= 0;
    case Node::Ge:
        return c >= 0;
    }
    return false;
}

} // namespace

bool TFilterExpression::Evaluate(const ValueGetter &value, bool caseInsensitive, bool partialCompare) const {
    return evaluate(*FRoot, value, caseInsensitive, partialCompare);
}
