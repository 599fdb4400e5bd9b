#include "ic/candid/value.h"

#include "ic/error.h"
#include "ic/hex.h"

#include <QStringList>

namespace ic::candid {

namespace {

[[noreturn]] void wrongKind(const char16_t* expected) {
    throw Error(ErrorKind::InvalidInput, u"Candid value is not " + QString::fromUtf16(expected));
}

QString quoted(const QString& text) {
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

} // namespace

Record::Record() = default;
Record::Record(std::initializer_list<RecordField> entries)
    : m_entries(entries) {}
Record::Record(const Record& other) = default;
Record::Record(Record&& other) noexcept = default;
Record& Record::operator=(const Record& other) = default;
Record& Record::operator=(Record&& other) noexcept = default;
Record::~Record() = default;

qsizetype Record::size() const noexcept {
    return static_cast<qsizetype>(m_entries.size());
}

void Record::reserve(qsizetype count) {
    m_entries.reserve(static_cast<size_t>(count));
}

void Record::insert(QString name, Value value) {
    m_entries.push_back(RecordField{std::move(name), std::move(value)});
}

const Value* Record::find(QStringView name) const {
    for (const auto& [entryName, entryValue] : m_entries) {
        if (entryName == name) {
            return &entryValue;
        }
    }
    return nullptr;
}

const Value& Record::at(QStringView name) const {
    const Value* value = find(name);
    if (value == nullptr) {
        throw Error(ErrorKind::InvalidInput, u"Candid record has no field " + name.toString());
    }
    return *value;
}

bool operator==(const Record& a, const Record& b) {
    // Field order carries no meaning: records are maps from name to value.
    if (a.m_entries.size() != b.m_entries.size()) {
        return false;
    }
    for (const auto& [name, value] : a.m_entries) {
        const Value* other = b.find(name);
        if (other == nullptr || !(*other == value)) {
            return false;
        }
    }
    return true;
}

Optional::Optional(Value value)
    : m_value(std::make_shared<const Value>(std::move(value))) {}

const Value& Optional::value() const {
    if (!m_value) {
        throw Error(ErrorKind::InvalidInput, QStringLiteral("Candid optional value is absent"));
    }
    return *m_value;
}

bool operator==(const Optional& a, const Optional& b) {
    if (!a.m_value || !b.m_value) {
        return a.m_value == b.m_value;
    }
    return *a.m_value == *b.m_value;
}

Value Value::variant(QString caseName, Value value) {
    Record record;
    record.insert(std::move(caseName), std::move(value));
    return Value(std::move(record));
}

bool Value::toBool() const {
    if (const auto* value = std::get_if<bool>(&m_data)) {
        return *value;
    }
    wrongKind(u"a bool");
}

qint64 Value::toInt() const {
    if (const auto* value = std::get_if<qint64>(&m_data)) {
        return *value;
    }
    if (const auto* big = std::get_if<BigInt>(&m_data)) {
        if (const auto small = toInt64(*big)) {
            return *small;
        }
        wrongKind(u"an integer within 64 bits");
    }
    wrongKind(u"an integer");
}

BigInt Value::toBigInt() const {
    if (const auto* value = std::get_if<qint64>(&m_data)) {
        return BigInt(*value);
    }
    if (const auto* big = std::get_if<BigInt>(&m_data)) {
        return *big;
    }
    wrongKind(u"an integer");
}

double Value::toDouble() const {
    if (const auto* value = std::get_if<double>(&m_data)) {
        return *value;
    }
    wrongKind(u"a float");
}

const QString& Value::toText() const {
    if (const auto* value = std::get_if<QString>(&m_data)) {
        return *value;
    }
    wrongKind(u"a text");
}

const QByteArray& Value::toBytes() const {
    if (const auto* value = std::get_if<QByteArray>(&m_data)) {
        return *value;
    }
    wrongKind(u"a blob");
}

const Principal& Value::toPrincipal() const {
    if (const auto* value = std::get_if<Principal>(&m_data)) {
        return *value;
    }
    wrongKind(u"a principal");
}

const Vector& Value::toVector() const {
    if (const auto* value = std::get_if<Vector>(&m_data)) {
        return *value;
    }
    wrongKind(u"a vector");
}

const Record& Value::toRecord() const {
    if (const auto* value = std::get_if<Record>(&m_data)) {
        return *value;
    }
    wrongKind(u"a record");
}

const Optional& Value::toOptional() const {
    if (const auto* value = std::get_if<Optional>(&m_data)) {
        return *value;
    }
    wrongKind(u"an optional");
}

const QString& Value::variantCase() const {
    const Record& record = toRecord();
    if (record.size() != 1) {
        wrongKind(u"a variant");
    }
    return record.entries().front().name;
}

const Value& Value::variantValue() const {
    const Record& record = toRecord();
    if (record.size() != 1) {
        wrongKind(u"a variant");
    }
    return record.entries().front().value;
}

QString Value::toDisplayString() const {
    struct Visitor {
        QString operator()(Null) const { return QStringLiteral("null"); }
        QString operator()(bool value) const {
            return value ? QStringLiteral("true") : QStringLiteral("false");
        }
        QString operator()(qint64 value) const { return QString::number(value); }
        QString operator()(const BigInt& value) const { return toDecimal(value); }
        QString operator()(double value) const { return QString::number(value, 'g', 17); }
        QString operator()(const QString& value) const { return quoted(value); }
        QString operator()(const QByteArray& value) const {
            return u"blob \"" + toHex(value) + u'"';
        }
        QString operator()(const Principal& value) const {
            return u"principal \"" + value.toText() + u'"';
        }
        QString operator()(const Vector& vector) const {
            QStringList parts;
            for (const Value& element : vector) {
                parts.append(element.toDisplayString());
            }
            return u"vec {" + parts.join(u"; ") + u'}';
        }
        QString operator()(const Record& record) const {
            QStringList parts;
            for (const auto& [name, value] : record.entries()) {
                parts.append(name + u" = " + value.toDisplayString());
            }
            return u"record {" + parts.join(u"; ") + u'}';
        }
        QString operator()(const Optional& optional) const {
            return optional.hasValue() ? u"opt " + optional.value().toDisplayString()
                                       : QStringLiteral("null");
        }
    };
    return std::visit(Visitor{}, m_data);
}

} // namespace ic::candid
