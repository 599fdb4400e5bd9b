#include "evm/abi_function.h"

#include "evm/abi_codec.h"
#include "evm/error.h"
#include "evm/keccak.h"

using namespace Qt::StringLiterals;

namespace evm {

AbiFunction::AbiFunction(QString contractName, QString name, QList<AbiParameter> inputs,
                         QList<AbiParameter> outputs, QString stateMutability)
    : m_contractName(std::move(contractName))
    , m_name(std::move(name))
    , m_inputs(std::move(inputs))
    , m_outputs(std::move(outputs))
    , m_stateMutability(std::move(stateMutability)) {}

QString AbiFunction::qualifiedName() const {
    const QString function = m_name.isEmpty() ? u"constructor"_s : m_name;
    return m_contractName.isEmpty() ? function : m_contractName + u'.' + function;
}

void AbiFunction::rethrow(const QString& action, const Error& error) const {
    throw Error(Error::Kind::Abi, qualifiedName() + u": "_s + action + u": "_s + error.message());
}

QList<AbiType> AbiFunction::parseTypes(const QList<AbiParameter>& parameters) const {
    QList<AbiType> types;
    types.reserve(parameters.size());
    for (const AbiParameter& parameter : parameters) {
        try {
            types.append(AbiType::parse(parameter.type));
        } catch (const Error& error) {
            rethrow(u"parameter \""_s + parameter.name + u'"', error);
        }
    }
    return types;
}

QList<AbiType> AbiFunction::inputTypes() const {
    return parseTypes(m_inputs);
}

QList<AbiType> AbiFunction::outputTypes() const {
    return parseTypes(m_outputs);
}

QString AbiFunction::signature() const {
    QStringList names;
    for (const AbiType& type : inputTypes()) {
        names.append(type.canonicalName());
    }
    return m_name + u'(' + names.join(u',') + u')';
}

QByteArray AbiFunction::selector() const {
    return keccak256(signature().toUtf8()).first(4);
}

QByteArray AbiFunction::encodeArguments(const QList<AbiValue>& arguments) const {
    const QList<AbiType> types = inputTypes();
    try {
        return encodeAbi(types, arguments);
    } catch (const Error& error) {
        rethrow(u"cannot encode arguments"_s, error);
    }
}

QByteArray AbiFunction::encodeCall(const QList<AbiValue>& arguments) const {
    return selector() + encodeArguments(arguments);
}

QList<AbiValue> AbiFunction::decodeCall(QByteArrayView callData) const {
    const QByteArray expected = selector();
    if (!callData.startsWith(expected)) {
        throw Error(Error::Kind::Abi, qualifiedName() + u": call data does not start with "_s +
                                          u"the function's selector"_s);
    }
    const QList<AbiType> types = inputTypes();
    try {
        return decodeAbi(types, callData.sliced(expected.size()));
    } catch (const Error& error) {
        rethrow(u"cannot decode call data"_s, error);
    }
}

QList<AbiValue> AbiFunction::decodeOutput(QByteArrayView returnData) const {
    const QList<AbiType> types = outputTypes();
    try {
        return decodeAbi(types, returnData);
    } catch (const Error& error) {
        rethrow(u"cannot decode return data"_s, error);
    }
}

} // namespace evm
