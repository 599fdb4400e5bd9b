#pragma once

#include <QObject>

namespace norvane {

class AppCubit;
class HomeCubit;
class ProfileSettings;

// Switches the node on again after a start when the user had left it on, once the saved
// sign-in is restored, unless the profile setting says not to. The user's own switches
// (screen, tray, command line) decide what "left on" means; the switch-off as the client
// ends does not count, and neither does a logout's.
class NodeResume : public QObject {
    Q_OBJECT
public:
    NodeResume(AppCubit* session, HomeCubit* node, ProfileSettings* settings,
               QObject* parent = nullptr);

private:
    void onSessionChanged();

    AppCubit* _session;
    HomeCubit* _node;
    ProfileSettings* _settings;
    // The restore at start: seen begin, then decided once.
    bool _restoring = false;
    bool _decided = false;
};

} // namespace norvane
