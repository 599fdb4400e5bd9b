// The node controller's message handling: incoming messages, reward notices and the
// network quality report.
#include "feature/home/presentation/cubit/home_cubit.h"

#include "core/async/detached.h"
#include "core/error/norvane_error.h"
#include "core/logger/log.h"
#include "core/network/web_socket_connection.h"
#include "feature/home/presentation/account/account_data_loader.h"
#include "feature/home/presentation/cubit/wallet_cubit.h"
#include "feature/home/presentation/network_quality/network_quality_monitor.h"
#include "feature/home/presentation/network_quality/network_quality_report.h"

#include <QStringBuilder>

namespace norvane {

namespace {

// A text value of the message, or none when the key is missing or null.
std::optional<QString> optionalText(const QJsonObject& message, const QString& key) {
    const QJsonValue value = message.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    // A number or an object here is an error rather than a missing value, so {"balance": 5} throws
    // while {"balance": null} gives none. onWebsocketMessage catches the throw and drops the whole
    // notice.
    if (!value.isString()) {
        throw NorvaneError(QStringLiteral("\"") % key % QStringLiteral("\" is not a text"));
    }
    return value.toString();
}

std::optional<double> parseDecimal(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = text->trimmed().toDouble(&ok);
    if (!ok) {
        throw NorvaneError(QStringLiteral("Invalid number: ") % *text);
    }
    return value;
}

QString scrapingTimeLine(const QDateTime& start, const QDateTime& end) {
    // Wall-clock times can run backwards when the clock is set back, hence the floor at zero. For
    // example, 125 seconds become "2 minutes 5 seconds".
    const qint64 seconds = std::max<qint64>(0, start.secsTo(end));
    return QStringLiteral("Scraping Time: ") % QString::number(seconds / 60) %
           QStringLiteral(" minutes ") % QString::number(seconds % 60) % QStringLiteral(" seconds");
}

} // namespace

// The checks run one after another and do not exclude each other. A scraping task is started
// detached, so handling its message does not last as long as the task, while a reward notice is
// awaited to its end. The parameters are taken by value because the coroutine still reads them
// after it has been suspended.
QCoro::Task<void> HomeCubit::onWebsocketMessage(QString source, QJsonObject message) {
    const QString function = message.value(QStringLiteral("function")).toString();
    if (source == QStringLiteral("RPC") && message.value(QStringLiteral("message")).toString() ==
                                               QStringLiteral("Client connect open")) {
        co_await connectNodeWebSocket();
    }
    if (function == QStringLiteral("TWITTER_SCRAPE")) {
        const QJsonValue type = message.value(QStringLiteral("type"));
        const QJsonValue url = message.value(QStringLiteral("url"));
        // A task without a textual type and url is skipped silently. It gets no task number and no
        // event, since startScraping is what assigns and reports them.
        if (type.isString() && url.isString()) {
            startDetached(startScraping(type.toString(), url.toString()));
        }
    }
    // A reward notice of any task kind: points the network granted for a follow list or a
    // plain page are recorded and minted as those for a post or a profile.
    if (function == QStringLiteral("NOTIFICATION")) {
        // The three values are read before any is used, so one malformed value leaves the balance,
        // the earnings and the recording untouched.
        std::optional<QString> balance;
        std::optional<QString> todaysEarning;
        std::optional<QString> earning;
        try {
            balance = optionalText(message, QStringLiteral("balance"));
            todaysEarning = optionalText(message, QStringLiteral("todaysEarning"));
            earning = optionalText(message, QStringLiteral("earning"));
        } catch (const std::exception& e) {
            Log::error(QStringLiteral("Failed to Update User Balance ") % errorText(e),
                       errorTrace(e));
            co_return;
        }
        co_await updateUserBalance(balance, todaysEarning, earning);
    }
}

// Applies the figures to the state, then has the wallet controller record the last delivered
// result with its reward, reporting both steps as task events. Parsing comes first: one invalid
// number throws before anything is published. An exception later on, for instance from the
// recording, is logged here and also skips the history refresh.
QCoro::Task<void> HomeCubit::updateUserBalance(std::optional<QString> balance,
                                               std::optional<QString> todaysEarning,
                                               std::optional<QString> earning) {
    try {
        const auto newBalance = parseDecimal(balance);
        const auto newTodaysEarnings = parseDecimal(todaysEarning);
        const auto newEarning = parseDecimal(earning);
        // Without loaded user data there is no entity to update, so the new figures are not kept,
        // but the recording below can still go ahead.
        if (state().userDataEntity) {
            publish(state().copyWith({.userDataEntity = state().userDataEntity->copyWith(
                                          newBalance, newTodaysEarnings)}));
        }
        // Recording needs both a delivered result and an earning. A notice that carries just a
        // balance updates the figures and goes straight to the history refresh.
        if (state().scrapData && newEarning) {
            // Both are copied before the await below. While the recording runs, deliverResult may
            // store a newer result or setOff may clear the text, and the closing event must carry
            // the same task number as the "rewarded" one.
            const QString text = *state().scrapData;
            const quint64 task = _resultTask;
            TaskEvent rewarded{.task = task, .stage = TaskEvent::Stage::rewarded};
            rewarded.at = QDateTime::currentDateTimeUtc();
            rewarded.reward = *newEarning;
            Q_EMIT taskProgress(rewarded);
            auto recording = _waits.wait(_walletCubit->recordResult(text, *newEarning, task));
            const OnChainRecord record = co_await recording;
            // An owed reward stays "rewarded" until the wallet controller settles it.
            if (!record.owed) {
                TaskEvent recorded{.task = task,
                                   .stage = record.failure ? TaskEvent::Stage::recordingFailed
                                                           : TaskEvent::Stage::recorded};
                recorded.at = QDateTime::currentDateTimeUtc();
                recorded.reason = record.failure.value_or(QString());
                recorded.recordTx = record.recordTx;
                recorded.mintTx = record.mintTx;
                Q_EMIT taskProgress(recorded);
            }
            // This is read after the wait, when setOff may already have emptied it, so it has to
            // be checked again before use.
            if (state().startScrapingTime) {
                Log::info(
                    scrapingTimeLine(*state().startScrapingTime, QDateTime::currentDateTime()));
            }
        }
        startDetached(getRewardHistory());
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("Failed to Update User Balance ") % errorText(e), errorTrace(e));
    }
}

QCoro::Task<void> HomeCubit::sendSpeedTestMessage() {
    // Nothing is awaited between this line and the send, so the figures that shouldSend approved
    // are the ones reported.
    const HomeState& current = state();
    if (!NetworkQualityReport::shouldSend(current.internetSpeed, current.internetPing) ||
        !current.nodeWebSocket) {
        co_return;
    }
    // A report on a connection that has failed meanwhile goes nowhere, and that is fine.
    startDetached(current.nodeWebSocket->sendMakeMessage(
        NetworkQualityReport::data(current.internetSpeed, current.internetPing),
        QStringLiteral("INTERNET_SPEED_TEST"), ic::BigInt(0), false));
}

QCoro::Task<void> HomeCubit::getUserData() {
    auto loading = _waits.wait(_accountData->getUserData());
    co_await loading;
}

QCoro::Task<void> HomeCubit::getRewardHistory() {
    auto loading = _waits.wait(_accountData->getRewardHistory());
    co_await loading;
}

QCoro::Task<void> HomeCubit::checkSpeedTest() {
    auto measuring = _waits.wait(_networkQuality->checkSpeedTest());
    co_await measuring;
}

// The steps run strictly in turn, and an exception from one ends the sequence: if the user data
// throws, neither the speed test nor the wallet connection is started.
QCoro::Task<void> HomeCubit::loadHomeData() {
    try {
        co_await getUserData();
        co_await checkSpeedTest();
        auto connecting = _waits.wait(_walletCubit->connectNorvaneWallet());
        co_await connecting;
    } catch (const std::exception& e) {
        Log::error(QStringLiteral("Failed to load the home data ") % errorText(e), errorTrace(e));
    }
}

// Returns without waiting for the loading to finish. Nobody awaits the detached task, which is why
// loadHomeData logs its own exceptions.
void HomeCubit::getData() {
    startDetached(loadHomeData());
}

} // namespace norvane
