#include "evm/contract_abi.h"

#include "evm/error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

using namespace Qt::StringLiterals;

namespace evm {

namespace {

class EntryReader {
public:
    EntryReader(const QString& contract, qsizetype index)
        : m_prefix(u"ABI of "_s + (contract.isEmpty() ? u"contract"_s : contract) + u": entry "_s +
                   QString::number(index) + u": "_s) {}

    [[noreturn]] void fail(const QString& reason) const {
        throw Error(Error::Kind::Abi, m_prefix + reason);
    }

    QString text(const QJsonObject& object, QStringView key, bool required) const {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() && !required) {
            return {};
        }
        if (!value.isString()) {
            fail(u"\""_s + key + u"\" must be a string"_s);
        }
        return value.toString();
    }

    QList<AbiParameter> parameters(const QJsonObject& object, QStringView key) const {
        const QJsonValue value = object.value(key);
        if (value.isUndefined()) {
            return {};
        }
        if (!value.isArray()) {
            fail(u"\""_s + key + u"\" must be an array"_s);
        }
        QList<AbiParameter> result;
        for (const QJsonValue& item : value.toArray()) {
            if (!item.isObject()) {
                fail(u"\""_s + key + u"\" must hold objects"_s);
            }
            const QJsonObject parameter = item.toObject();
            result.append({text(parameter, u"name", false), text(parameter, u"type", true)});
        }
        return result;
    }

private:
    QString m_prefix;
};

} // namespace

ContractAbi ContractAbi::fromJson(QByteArrayView json, QString contractName) {
    ContractAbi abi;
    abi.m_contractName = std::move(contractName);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw Error(Error::Kind::Abi, abi.describe() + u" is not valid JSON: "_s +
                                          parseError.errorString() + u" at offset "_s +
                                          QString::number(parseError.offset));
    }
    if (!document.isArray()) {
        throw Error(Error::Kind::Abi,
                    abi.describe() + u" must be a JSON array of entries at the top level"_s);
    }
    const QJsonArray entries = document.array();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const EntryReader reader(abi.m_contractName, i);
        if (!entries[i].isObject()) {
            reader.fail(u"not a JSON object"_s);
        }
        const QJsonObject entry = entries[i].toObject();
        QString type = reader.text(entry, u"type", false);
        if (type.isEmpty()) {
            type = u"function"_s;
        }
        if (type == u"function" || type == u"constructor") {
            const bool isFunction = type == u"function";
            const QString name = reader.text(entry, u"name", isFunction);
            if (isFunction && name.isEmpty()) {
                reader.fail(u"a function needs a name"_s);
            }
            QString mutability = reader.text(entry, u"stateMutability", false);
            if (mutability.isEmpty()) {
                mutability = u"nonpayable"_s;
            }
            AbiFunction function(abi.m_contractName, isFunction ? name : QString(),
                                 reader.parameters(entry, u"inputs"),
                                 reader.parameters(entry, u"outputs"), mutability);
            if (isFunction) {
                abi.m_functions.append(std::move(function));
            } else {
                abi.m_constructor = std::move(function);
            }
        } else if (type != u"event" && type != u"error" && type != u"fallback" &&
                   type != u"receive") {
            reader.fail(u"unknown entry type \""_s + type + u'"');
        }
    }
    return abi;
}

QString ContractAbi::describe() const {
    return u"ABI of "_s + (m_contractName.isEmpty() ? u"contract"_s : m_contractName);
}

bool ContractAbi::hasFunction(QStringView name) const {
    return std::any_of(m_functions.begin(), m_functions.end(),
                       [name](const AbiFunction& function) { return function.name() == name; });
}

const AbiFunction& ContractAbi::function(QStringView name) const {
    const AbiFunction* found = nullptr;
    for (const AbiFunction& function : m_functions) {
        if (function.name() != name) {
            continue;
        }
        if (found) {
            throw Error(Error::Kind::Abi, describe() + u": function \""_s + name +
                                              u"\" is overloaded; name it by signature"_s);
        }
        found = &function;
    }
    if (!found) {
        throw Error(Error::Kind::Abi, describe() + u" has no function \""_s + name + u'"');
    }
    return *found;
}

const AbiFunction& ContractAbi::functionBySignature(QStringView signature) const {
    for (const AbiFunction& function : m_functions) {
        if (!signature.startsWith(function.name())) {
            continue;
        }
        try {
            if (function.signature() == signature) {
                return function;
            }
        } catch (const Error&) {
            // An overload with a type we cannot parse is not the one asked for.
        }
    }
    throw Error(Error::Kind::Abi,
                describe() + u" has no function with signature \""_s + signature + u'"');
}

} // namespace evm
