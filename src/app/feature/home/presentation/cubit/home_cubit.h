#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace norvane {

class AppCubit;
class HomeRepository;
class InternetIdentityService;

// The node controller (the gateway connections come with the node-link work).
class HomeCubit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(bool isActive READ isActive NOTIFY stateChanged)
public:
    HomeCubit(AppCubit* appCubit, HomeRepository* homeRepository,
              InternetIdentityService* internetIdentityService, QObject* parent = nullptr)
        : QObject(parent)
        , _appCubit(appCubit)
        , _homeRepository(homeRepository)
        , _internetIdentityService(internetIdentityService) {}

    bool isActive() const { return false; }

Q_SIGNALS:
    void stateChanged();

private:
    [[maybe_unused]] AppCubit* _appCubit;
    [[maybe_unused]] HomeRepository* _homeRepository;
    [[maybe_unused]] InternetIdentityService* _internetIdentityService;
};

} // namespace norvane
