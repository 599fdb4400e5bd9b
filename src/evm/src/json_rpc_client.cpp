#include "evm/json_rpc_client.h"

#include "bounded_body.h"
#include "evm/error.h"
#include "evm/hex.h"
#include "evm/json_rpc_answer.h"
#include "evm/rpc_error.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>

using namespace Qt::StringLiterals;

namespace evm {

namespace {

// Longer answers than any the client asks for are refused while they arrive.
constexpr qint64 answerLimit = 4 * 1024 * 1024;

// Deletes the reply later unless its manager already took it down with itself.
class ReplyHolder {
public:
    explicit ReplyHolder(QNetworkReply* reply)
        : m_reply(reply) {}
    ReplyHolder(const ReplyHolder&) = delete;
    ReplyHolder& operator=(const ReplyHolder&) = delete;
    ~ReplyHolder() {
        if (m_reply) {
            m_reply->deleteLater();
        }
    }
    QNetworkReply* get() const { return m_reply.data(); }

private:
    QPointer<QNetworkReply> m_reply;
};

Error malformedResult(const QString& method, const QString& reason) {
    return Error(Error::Kind::MalformedAnswer, method + u": malformed result: "_s + reason);
}

Uint256 quantityResult(const QString& method, const QJsonValue& result) {
    if (!result.isString()) {
        throw malformedResult(method, u"expected a hexadecimal quantity"_s);
    }
    try {
        return parseQuantity(result.toString());
    } catch (const Error& error) {
        throw malformedResult(method, error.message());
    }
}

QByteArray dataResult(const QString& method, const QJsonValue& result) {
    if (!result.isString()) {
        throw malformedResult(method, u"expected hexadecimal data"_s);
    }
    try {
        return decodeHexData(result.toString());
    } catch (const Error& error) {
        throw malformedResult(method, error.message());
    }
}

// Qt's error texts quote the whole URL; hosted endpoints keep access tokens in its path and
// query, so the URL is replaced by its scheme, host and port.
QString describeFailure(const QNetworkReply& reply, const QUrl& endpoint, const QString& shown) {
    QString text = reply.errorString();
    for (const QString& form : {endpoint.toString(), endpoint.toDisplayString(),
                                QString::fromUtf8(endpoint.toEncoded())}) {
        if (!form.isEmpty()) {
            text.replace(form, shown);
        }
    }
    const QString path = endpoint.path();
    const QString query = endpoint.query();
    if ((path.size() > 1 && text.contains(path)) || (!query.isEmpty() && text.contains(query))) {
        text = QString::fromLatin1(
            QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply.error()));
    }
    return text;
}

QByteArray checkedHash(const QByteArray& hash) {
    if (hash.size() != 32) {
        throw Error(Error::Kind::InvalidArgument,
                    u"a transaction hash has 32 bytes, not "_s + QString::number(hash.size()));
    }
    return hash;
}

} // namespace

JsonRpcClient::JsonRpcClient(QUrl endpoint, QObject* parent)
    : QObject(parent)
    , m_endpoint(std::move(endpoint))
    , m_network(new QNetworkAccessManager(this)) {}

JsonRpcClient::JsonRpcClient(QUrl endpoint, QNetworkAccessManager* network, QObject* parent)
    : QObject(parent)
    , m_endpoint(std::move(endpoint))
    , m_network(network) {
    Q_ASSERT(network);
}

JsonRpcClient::~JsonRpcClient() = default;

QString JsonRpcClient::endpointForMessages() const {
    // Paths and queries of hosted endpoints often hold access tokens: keep them out of texts.
    return m_endpoint
        .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                  QUrl::RemoveFragment)
        .toDisplayString();
}

QCoro::Task<QJsonValue> JsonRpcClient::request(QString method, QJsonArray params) {
    const qint64 id = ++m_nextId;
    const QJsonObject body{
        {u"jsonrpc"_s, u"2.0"_s},
        {u"id"_s, id},
        {u"method"_s, method},
        {u"params"_s, params},
    };
    QNetworkRequest httpRequest(m_endpoint);
    httpRequest.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    httpRequest.setRawHeader("Accept", "application/json");
    httpRequest.setTransferTimeout(static_cast<int>(m_transferTimeout.count()));
    const QString endpointText = endpointForMessages();

    const QPointer<JsonRpcClient> self(this);
    const ReplyHolder reply(
        m_network->post(httpRequest, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    BoundedBody received(reply.get(), answerLimit);
    co_await reply.get();
    if (!self || !reply.get()) {
        throw Error(Error::Kind::Transport,
                    method + u": the JSON-RPC client was destroyed during the request"_s);
    }
    if (received.tooLong()) {
        throw Error(Error::Kind::Transport, method + u": HTTP request to "_s + endpointText +
                                                u" failed: the answer is longer than "_s +
                                                QString::number(answerLimit / (1024 * 1024)) +
                                                u" MiB"_s);
    }
    const QByteArray answer = received.take();
    const int status = reply.get()->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply.get()->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        // Some nodes send JSON-RPC error answers with an HTTP error status; their code and
        // message say more than the status does.
        try {
            parseJsonRpcAnswer(answer, id, method);
        } catch (const RpcError&) {
            throw;
        } catch (const Error&) {
        }
        QString reason = describeFailure(*reply.get(), m_endpoint, endpointText);
        if (reply.get()->error() == QNetworkReply::OperationCanceledError) {
            // Nothing else cancels our requests: the transfer timeout ran out.
            reason = u"no answer within "_s + QString::number(m_transferTimeout.count()) + u" ms"_s;
        }
        if (status != 0) {
            reason = u"HTTP status "_s + QString::number(status) + u" ("_s + reason + u')';
        }
        throw Error(Error::Kind::Transport,
                    method + u": HTTP request to "_s + endpointText + u" failed: "_s + reason);
    }
    co_return parseJsonRpcAnswer(answer, id, method);
}

QCoro::Task<quint64> JsonRpcClient::chainId() {
    const QString method = u"eth_chainId"_s;
    const QJsonValue result = co_await request(method);
    const Uint256 id = quantityResult(method, result);
    if (id > std::numeric_limits<quint64>::max()) {
        throw malformedResult(method, u"chain id exceeds 64 bits"_s);
    }
    co_return static_cast<quint64>(id);
}

QCoro::Task<Uint256> JsonRpcClient::blockNumber() {
    const QString method = u"eth_blockNumber"_s;
    const QJsonValue result = co_await request(method);
    co_return quantityResult(method, result);
}

QCoro::Task<Uint256> JsonRpcClient::getBalance(Address account, QString block) {
    const QString method = u"eth_getBalance"_s;
    const QJsonArray params{account.toHex(), block};
    const QJsonValue result = co_await request(method, params);
    co_return quantityResult(method, result);
}

QCoro::Task<Uint256> JsonRpcClient::getTransactionCount(Address account, QString block) {
    const QString method = u"eth_getTransactionCount"_s;
    const QJsonArray params{account.toHex(), block};
    const QJsonValue result = co_await request(method, params);
    co_return quantityResult(method, result);
}

QCoro::Task<QByteArray> JsonRpcClient::getCode(Address account, QString block) {
    const QString method = u"eth_getCode"_s;
    const QJsonArray params{account.toHex(), block};
    const QJsonValue result = co_await request(method, params);
    co_return dataResult(method, result);
}

QCoro::Task<Uint256> JsonRpcClient::gasPrice() {
    const QString method = u"eth_gasPrice"_s;
    const QJsonValue result = co_await request(method);
    co_return quantityResult(method, result);
}

QCoro::Task<Uint256> JsonRpcClient::estimateGas(CallRequest callRequest) {
    const QString method = u"eth_estimateGas"_s;
    const QJsonArray params{callRequest.toJson()};
    const QJsonValue result = co_await request(method, params);
    co_return quantityResult(method, result);
}

QCoro::Task<QByteArray> JsonRpcClient::call(CallRequest callRequest, QString block) {
    const QString method = u"eth_call"_s;
    const QJsonArray params{callRequest.toJson(), block};
    const QJsonValue result = co_await request(method, params);
    co_return dataResult(method, result);
}

QCoro::Task<QList<AbiValue>> JsonRpcClient::callFunction(Contract contract, QString function,
                                                         QList<AbiValue> arguments, QString block) {
    CallRequest callRequest;
    callRequest.to = contract.address();
    callRequest.data = contract.encodeCall(function, arguments);
    const QByteArray returned = co_await call(std::move(callRequest), std::move(block));
    co_return contract.function(function).decodeOutput(returned);
}

QCoro::Task<QByteArray> JsonRpcClient::sendRawTransaction(QByteArray signedTransaction) {
    const QString method = u"eth_sendRawTransaction"_s;
    const QJsonArray params{toHex(signedTransaction)};
    const QJsonValue result = co_await request(method, params);
    const QByteArray hash = dataResult(method, result);
    if (hash.size() != 32) {
        throw malformedResult(method, u"a transaction hash must have 32 bytes"_s);
    }
    co_return hash;
}

QCoro::Task<std::optional<TransactionReceipt>>
JsonRpcClient::getTransactionReceipt(QByteArray hash) {
    const QString method = u"eth_getTransactionReceipt"_s;
    const QJsonArray params{toHex(checkedHash(hash))};
    const QJsonValue result = co_await request(method, params);
    if (result.isNull()) {
        co_return std::nullopt;
    }
    if (!result.isObject()) {
        throw malformedResult(method, u"expected a receipt object or null"_s);
    }
    try {
        co_return TransactionReceipt::fromJson(result.toObject());
    } catch (const Error& error) {
        throw malformedResult(method, error.message());
    }
}

QCoro::Task<TransactionReceipt>
JsonRpcClient::waitForReceipt(QByteArray hash, std::chrono::milliseconds pollInterval,
                              std::chrono::milliseconds timeout) {
    checkedHash(hash);
    QElapsedTimer elapsed;
    elapsed.start();
    while (true) {
        const std::optional<TransactionReceipt> receipt = co_await getTransactionReceipt(hash);
        if (receipt) {
            co_return *receipt;
        }
        if (std::chrono::milliseconds(elapsed.elapsed()) + pollInterval > timeout) {
            throw Error(Error::Kind::Timeout, u"no receipt for transaction "_s + toHex(hash) +
                                                  u" after "_s +
                                                  QString::number(elapsed.elapsed()) + u" ms"_s);
        }
        co_await QCoro::sleepFor(pollInterval);
    }
}

} // namespace evm
