#pragma once

#include "core/async/task.h"

#include <QString>
#include <optional>

namespace norvane {

class AppCubit;

// The sign-in of a client without a window: the saved sign-in, restored as at every
// start, or, with no saved one, a delegation link acted on as the sign-in page acts on it
// after its "Start". Linking an X account needs the window, so a link alone signs in the
// identity but cannot make a whole session.
class HeadlessSignIn {
public:
    explicit HeadlessSignIn(AppCubit* session);

    // Nothing once a whole session (identity and X account) exists; otherwise the reason,
    // saying how to sign in.
    QCoro::Task<std::optional<QString>> run(QString link);

    // Whether the session can run the node.
    bool isSignedIn() const;

private:
    AppCubit* _session;
};

} // namespace norvane
