#pragma once

#include <QObject>

namespace norvane {

class AppCubit;

// The wallet controller (on-chain recording comes with its own work).
class WalletCubit : public QObject {
    Q_OBJECT
public:
    explicit WalletCubit(AppCubit* appCubit, QObject* parent = nullptr)
        : QObject(parent)
        , _appCubit(appCubit) {}

private:
    [[maybe_unused]] AppCubit* _appCubit;
};

} // namespace norvane
