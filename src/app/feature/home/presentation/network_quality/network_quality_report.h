#pragma once

#include <QString>

namespace norvane {

// The periodic "INTERNET_SPEED_TEST" report of the node.
class NetworkQualityReport {
public:
    // Only once both a speed and a ping were measured (0 means none).
    static bool shouldSend(double internetSpeed, int internetPing);
    // The message data: {"downloadSpeed":<real>,"ping":<integer>}, in that order.
    static QString data(double internetSpeed, int internetPing);
};

} // namespace norvane
