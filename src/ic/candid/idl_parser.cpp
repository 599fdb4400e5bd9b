#include "candid/idl_lexer.h"
#include "ic/candid/idl_hash.h"
#include "ic/candid/service_description.h"
#include "ic/error.h"

#include <QHash>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace ic::candid {

namespace {

struct TypeExpr;
using TypeExprPtr = std::shared_ptr<const TypeExpr>;

struct FieldExpr {
    QString name;
    quint32 id = 0;
    TypeExprPtr type;
};

struct TypeExpr {
    enum class Kind { Primitive, Reference, Opt, Vec, Record, Variant, Func, Service };
    Kind kind = Kind::Primitive;
    Opcode primitive = Opcode::Null;
    QString name;        // Reference
    TypeExprPtr element; // Opt, Vec
    std::vector<FieldExpr> fields;
    int line = 0;
};

const QHash<QString, Opcode>& primitiveKeywords() {
    static const QHash<QString, Opcode> keywords{
        {QStringLiteral("null"), Opcode::Null},
        {QStringLiteral("bool"), Opcode::Bool},
        {QStringLiteral("nat"), Opcode::Nat},
        {QStringLiteral("int"), Opcode::Int},
        {QStringLiteral("nat8"), Opcode::Nat8},
        {QStringLiteral("nat16"), Opcode::Nat16},
        {QStringLiteral("nat32"), Opcode::Nat32},
        {QStringLiteral("nat64"), Opcode::Nat64},
        {QStringLiteral("int8"), Opcode::Int8},
        {QStringLiteral("int16"), Opcode::Int16},
        {QStringLiteral("int32"), Opcode::Int32},
        {QStringLiteral("int64"), Opcode::Int64},
        {QStringLiteral("float32"), Opcode::Float32},
        {QStringLiteral("float64"), Opcode::Float64},
        {QStringLiteral("text"), Opcode::Text},
        {QStringLiteral("reserved"), Opcode::Reserved},
        {QStringLiteral("empty"), Opcode::Empty},
        {QStringLiteral("principal"), Opcode::Principal},
    };
    return keywords;
}

} // namespace

class IdlParser {
public:
    explicit IdlParser(QStringView source)
        : m_tokens(tokenizeIdl(source)) {}

    ServiceDescription parse() {
        while (!atEnd()) {
            if (isIdentifier(u"type")) {
                parseDefinition();
            } else if (isIdentifier(u"service")) {
                parseService();
            } else if (isIdentifier(u"import")) {
                fail(QStringLiteral("imports are not supported"));
            } else {
                fail(u"unexpected '" + current().text + u'\'');
            }
            skipSemicolons();
        }
        for (const auto& [name, expr] : m_definitions) {
            resolve(name, expr->line);
        }
        for (auto& pending : m_pendingMethods) {
            Method method;
            method.name = pending.name;
            method.isQuery = pending.isQuery;
            method.isOneway = pending.isOneway;
            for (const auto& argument : pending.arguments) {
                method.arguments.push_back(build(argument));
            }
            for (const auto& result : pending.results) {
                method.results.push_back(build(result));
            }
            m_description.m_methods.push_back(std::move(method));
        }
        return std::move(m_description);
    }

private:
    struct PendingMethod {
        QString name;
        std::vector<TypeExprPtr> arguments;
        std::vector<TypeExprPtr> results;
        bool isQuery = false;
        bool isOneway = false;
    };

    const IdlToken& current() const { return m_tokens[m_position]; }
    const IdlToken& peek(size_t ahead = 1) const {
        return m_tokens[std::min(m_position + ahead, m_tokens.size() - 1)];
    }
    bool atEnd() const { return current().kind == IdlToken::Kind::End; }
    bool isIdentifier(QStringView word) const {
        return current().kind == IdlToken::Kind::Identifier && current().text == word;
    }
    bool isSymbol(QStringView symbol) const {
        return current().kind == IdlToken::Kind::Symbol && current().text == symbol;
    }

    [[noreturn]] void fail(const QString& reason) const { failAt(current().line, reason); }
    [[noreturn]] static void failAt(int line, const QString& reason) {
        throw Error(ErrorKind::Decode,
                    QStringLiteral("Candid description, line %1: ").arg(line) + reason);
    }

    void expectSymbol(QStringView symbol) {
        if (!isSymbol(symbol)) {
            fail(u"expected '" + symbol.toString() + u"' but found '" + current().text + u'\'');
        }
        ++m_position;
    }

    QString expectIdentifier() {
        if (current().kind != IdlToken::Kind::Identifier) {
            fail(u"expected a name but found '" + current().text + u'\'');
        }
        return m_tokens[m_position++].text;
    }

    // A method, field or case name: identifier, quoted text or number.
    QString expectName() {
        const auto kind = current().kind;
        if (kind != IdlToken::Kind::Identifier && kind != IdlToken::Kind::Text &&
            kind != IdlToken::Kind::Number) {
            fail(u"expected a name but found '" + current().text + u'\'');
        }
        return m_tokens[m_position++].text;
    }

    bool isNameThenColon() const {
        const auto kind = current().kind;
        return (kind == IdlToken::Kind::Identifier || kind == IdlToken::Kind::Text ||
                kind == IdlToken::Kind::Number) &&
               peek().kind == IdlToken::Kind::Symbol && peek().text == u":";
    }

    void skipSemicolons() {
        while (isSymbol(u";")) {
            ++m_position;
        }
    }

    void parseDefinition() {
        ++m_position; // "type"
        const int line = current().line;
        const QString name = expectIdentifier();
        if (primitiveKeywords().contains(name) || m_definitionNames.contains(name)) {
            failAt(line, u"type " + name + u" defined twice or shadows a built-in type");
        }
        expectSymbol(u"=");
        m_definitionNames.insert(name);
        m_definitions.emplace_back(name, parseType());
    }

    TypeExprPtr parseType() {
        if (++m_depth > kMaxNesting) {
            fail(QStringLiteral("types nested too deeply"));
        }
        TypeExprPtr expr = parseTypeBody();
        --m_depth;
        return expr;
    }

    TypeExprPtr parseTypeBody() {
        auto expr = std::make_shared<TypeExpr>();
        expr->line = current().line;
        const QString word = expectIdentifier();
        if (const auto primitive = primitiveKeywords().constFind(word);
            primitive != primitiveKeywords().constEnd()) {
            expr->primitive = *primitive;
        } else if (word == u"blob") {
            expr->kind = TypeExpr::Kind::Vec;
            auto byte = std::make_shared<TypeExpr>();
            byte->primitive = Opcode::Nat8;
            expr->element = byte;
        } else if (word == u"opt" || word == u"vec") {
            expr->kind = word == u"opt" ? TypeExpr::Kind::Opt : TypeExpr::Kind::Vec;
            expr->element = parseType();
        } else if (word == u"record" || word == u"variant") {
            const bool isRecord = word == u"record";
            expr->kind = isRecord ? TypeExpr::Kind::Record : TypeExpr::Kind::Variant;
            expr->fields = parseFields(isRecord);
        } else if (word == u"func") {
            expr->kind = TypeExpr::Kind::Func;
            parseFunctionSignature();
        } else if (word == u"service") {
            expr->kind = TypeExpr::Kind::Service;
            parseServiceBody();
        } else {
            expr->kind = TypeExpr::Kind::Reference;
            expr->name = word;
        }
        return expr;
    }

    std::vector<FieldExpr> parseFields(bool isRecord) {
        expectSymbol(u"{");
        std::vector<FieldExpr> fields;
        quint32 nextPosition = 0;
        while (!isSymbol(u"}")) {
            FieldExpr field;
            if (isNameThenColon()) {
                field.name = expectName();
                expectSymbol(u":");
                field.type = parseType();
            } else if (isRecord) {
                field.name = QString::number(nextPosition);
                field.type = parseType();
            } else {
                field.name = expectName();
                auto null = std::make_shared<TypeExpr>();
                field.type = null;
            }
            field.id = fieldId(field.name);
            nextPosition = field.id + 1;
            fields.push_back(std::move(field));
            if (!isSymbol(u"}")) {
                expectSymbol(u";");
            }
            skipSemicolons();
        }
        expectSymbol(u"}");
        return fields;
    }

    std::vector<TypeExprPtr> parseTuple() {
        expectSymbol(u"(");
        std::vector<TypeExprPtr> types;
        while (!isSymbol(u")")) {
            if (isNameThenColon()) {
                expectName();
                expectSymbol(u":");
            }
            types.push_back(parseType());
            if (!isSymbol(u")")) {
                expectSymbol(u",");
            }
        }
        expectSymbol(u")");
        return types;
    }

    PendingMethod parseFunctionSignature() {
        PendingMethod method;
        method.arguments = parseTuple();
        if (current().kind != IdlToken::Kind::Arrow) {
            fail(QStringLiteral("expected '->'"));
        }
        ++m_position;
        method.results = parseTuple();
        while (current().kind == IdlToken::Kind::Identifier) {
            const QString annotation = current().text;
            if (annotation == u"query" || annotation == u"composite_query") {
                method.isQuery = true;
            } else if (annotation == u"oneway") {
                method.isOneway = true;
            } else {
                break;
            }
            ++m_position;
        }
        return method;
    }

    std::vector<PendingMethod> parseServiceBody() {
        std::vector<PendingMethod> methods;
        expectSymbol(u"{");
        while (!isSymbol(u"}")) {
            const QString name = expectName();
            expectSymbol(u":");
            if (isIdentifier(u"func")) {
                ++m_position;
            }
            if (!isSymbol(u"(")) {
                fail(u"method " + name + u" must be given by its signature");
            }
            PendingMethod method = parseFunctionSignature();
            method.name = name;
            methods.push_back(std::move(method));
            if (!isSymbol(u"}")) {
                expectSymbol(u";");
            }
            skipSemicolons();
        }
        expectSymbol(u"}");
        return methods;
    }

    void parseService() {
        if (m_sawService) {
            fail(QStringLiteral("more than one service"));
        }
        m_sawService = true;
        ++m_position; // "service"
        if (current().kind == IdlToken::Kind::Identifier) {
            ++m_position; // the service's own name
        }
        expectSymbol(u":");
        if (isSymbol(u"(")) {
            parseTuple(); // initialisation arguments, not needed by callers
            if (current().kind != IdlToken::Kind::Arrow) {
                fail(QStringLiteral("expected '->'"));
            }
            ++m_position;
        }
        if (!isSymbol(u"{")) {
            fail(QStringLiteral("the service must be given by its methods"));
        }
        m_pendingMethods = parseServiceBody();
        std::set<QString> names;
        for (const auto& method : m_pendingMethods) {
            if (!names.insert(method.name).second) {
                fail(u"method " + method.name + u" declared twice");
            }
        }
    }

    CompositeType composite(const TypeExpr& expr) {
        CompositeType type;
        switch (expr.kind) {
        case TypeExpr::Kind::Opt:
        case TypeExpr::Kind::Vec:
            type.kind = expr.kind == TypeExpr::Kind::Opt ? Opcode::Opt : Opcode::Vec;
            type.element = build(expr.element);
            break;
        case TypeExpr::Kind::Record:
        case TypeExpr::Kind::Variant: {
            type.kind = expr.kind == TypeExpr::Kind::Record ? Opcode::Record : Opcode::Variant;
            for (const FieldExpr& field : expr.fields) {
                type.fields.push_back(Field{field.id, field.name, build(field.type)});
            }
            std::sort(type.fields.begin(), type.fields.end(),
                      [](const Field& a, const Field& b) { return a.id < b.id; });
            for (size_t i = 1; i < type.fields.size(); ++i) {
                if (type.fields[i].id == type.fields[i - 1].id) {
                    failAt(expr.line, u"fields " + type.fields[i - 1].name + u" and " +
                                          type.fields[i].name + u" have the same id");
                }
            }
            break;
        }
        case TypeExpr::Kind::Func:
            type.kind = Opcode::Func;
            break;
        default:
            type.kind = Opcode::Service;
            break;
        }
        return type;
    }

    TypeRef build(const TypeExprPtr& expr) {
        switch (expr->kind) {
        case TypeExpr::Kind::Primitive:
            return TypeRef::primitive(expr->primitive);
        case TypeExpr::Kind::Reference:
            return resolve(expr->name, expr->line);
        default:
            return m_description.m_types.add(composite(*expr));
        }
    }

    TypeRef resolve(const QString& name, int line) {
        if (const auto known = m_resolved.find(name); known != m_resolved.end()) {
            return known->second;
        }
        const auto definition =
            std::find_if(m_definitions.begin(), m_definitions.end(),
                         [&](const auto& entry) { return entry.first == name; });
        if (definition == m_definitions.end()) {
            failAt(line, u"unknown type " + name);
        }
        const TypeExprPtr& expr = definition->second;
        if (expr->kind == TypeExpr::Kind::Primitive || expr->kind == TypeExpr::Kind::Reference) {
            if (!m_aliasesInProgress.insert(name).second) {
                failAt(expr->line, u"type " + name + u" is an alias of itself");
            }
            const TypeRef target = build(expr);
            m_aliasesInProgress.erase(name);
            m_resolved[name] = target;
            return target;
        }
        // Reserve first so that recursive references find the entry.
        const TypeRef ref = m_description.m_types.reserve();
        m_resolved[name] = ref;
        CompositeType type = composite(*expr);
        m_description.m_types.set(ref, std::move(type));
        return ref;
    }

    std::vector<IdlToken> m_tokens;
    size_t m_position = 0;
    int m_depth = 0;
    static constexpr int kMaxNesting = 100;
    std::vector<std::pair<QString, TypeExprPtr>> m_definitions;
    std::set<QString> m_definitionNames;
    std::vector<PendingMethod> m_pendingMethods;
    bool m_sawService = false;
    std::map<QString, TypeRef> m_resolved;
    std::set<QString> m_aliasesInProgress;
    ServiceDescription m_description;
};

ServiceDescription ServiceDescription::parse(QStringView source) {
    return IdlParser(source).parse();
}

const Method* ServiceDescription::findMethod(QStringView name) const {
    for (const Method& method : m_methods) {
        if (method.name == name) {
            return &method;
        }
    }
    return nullptr;
}

} // namespace ic::candid
