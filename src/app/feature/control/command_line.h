#pragma once

#include "norvane_app_export.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace norvane {

// What the program was asked to do by its arguments.
struct CommandLine {
    enum class Action {
        Run,           // start the client (or hand the link to the running one)
        Help,          // print the options and exit
        Version,       // print the version and exit
        Status,        // ask the running client for its state
        Node,          // switch the running client's node (`nodeOn`)
        Quit,          // end the running client
        Minimized,     // start the client into the tray, or with its window minimised
        Doctor,        // check the setup (and write a diagnostics bundle) without starting
        ExportProfile, // back the node up into a node profile file (`profilePath`)
        ImportProfile, // restore the node from a node profile file (`profilePath`)
    };

    Action action = Action::Run;
    bool nodeOn = false;
    // Run: with no window at all (--headless).
    bool headless = false;
    // --headless and --doctor: the client's whole console output, not only their own lines.
    bool verbose = false;
    // Run: the deep link given with --link, or empty.
    QString link;
    // Where --doctor writes its diagnostics bundle; empty for none.
    QString bundlePath;
    // The node profile file of --export-profile or --import-profile.
    QString profilePath;
    // Where the profile's passphrase is read from instead of the terminal; empty for none.
    QString passphrasePath;
    // --import-profile: keep another node of this computer aside instead of refusing.
    bool replaceNode = false;
    // Arguments that are no options: the launch link is among them.
    QStringList positional;
    // Not empty when the arguments are wrong: one line saying why.
    QString error;

    // Whether the action talks to the running client instead of starting one.
    bool isControlCommand() const {
        return action == Action::Status || action == Action::Node || action == Action::Quit;
    }
};

// One option of the program. The help text and the parser both read this list, so
// neither can know an option the other does not.
struct CommandLineOption {
    QString name;       // the long name, without "--"
    QChar shortName;    // a one-letter alias, or none
    QStringList values; // the values it takes, none for a switch
    CommandLine::Action action;
    QString description;
    // For an option that takes any value (a deep link, a file): how the help names it.
    QString valueName = {};
};

class NORVANE_APP_EXPORT CommandLineOptions {
public:
    // Every option the program takes, in the order the help lists them.
    static const QList<CommandLineOption>& all();

    // `arguments` without the program's name.
    static CommandLine parse(const QStringList& arguments);

    static QString helpText(const QString& programName);

    // The exit codes of the command-line actions.
    static constexpr int exitSuccess = 0;
    static constexpr int exitFailure = 1;
    static constexpr int exitUsage = 2;
    static constexpr int exitNotRunning = 3;
    // --headless found no saved sign-in to run with.
    static constexpr int exitNotSignedIn = 4;
};

} // namespace norvane
