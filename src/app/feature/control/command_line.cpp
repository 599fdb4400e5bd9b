/*
 * Turns the program's arguments into a CommandLine and prints the help, both from one table of
 * options. parse() looks each option up in the table, takes its value and notes it in the result;
 * rules between options are checked after the loop, so their order on the command line is free. A
 * usage error ends the parsing at once and comes back in the `error` field. helpText() lays the
 * same table out in columns, so a new entry shows up there by itself, while parse() may need a
 * branch for it.
 */
#include "feature/control/command_line.h"

#include <QStringBuilder>
#include <optional>

namespace norvane {

namespace {

using Action = CommandLine::Action;

// The option as the help shows it: "-h, --help", "--node <on|off>" or "--bundle <FILE>". A fixed
// list of values goes before a value name.
QString spelled(const CommandLineOption& option) {
    QString text = u"--" % option.name;
    if (!option.values.isEmpty()) {
        text += u" <" % option.values.join(u'|') % u'>';
    } else if (!option.valueName.isEmpty()) {
        text += u" <" % option.valueName % u'>';
    }
    return option.shortName.isNull() ? text : u'-' % QString(option.shortName) % u", " % text;
}

// The pointer leads into the static table of all(), so it stays valid after the return; null means
// there is no such option.
const CommandLineOption* findLong(QStringView name) {
    for (const CommandLineOption& option : CommandLineOptions::all()) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

// Most options have no short name and hold a null QChar, which is skipped.
const CommandLineOption* findShort(QChar name) {
    for (const CommandLineOption& option : CommandLineOptions::all()) {
        if (!option.shortName.isNull() && option.shortName == name) {
            return &option;
        }
    }
    return nullptr;
}

// Starts from a fresh CommandLine, so nothing parsed before the error reaches the caller.
CommandLine usageError(QString error) {
    CommandLine commandLine;
    commandLine.error = std::move(error);
    return commandLine;
}

// Control characters of a hostile argument are not echoed to the terminal.
QString quoted(QStringView argument) {
    // At most 80 characters are shown: an argument of 100 gives its first 80, then three dots
    // inside the closing quote.
    QString text;
    for (const QChar c : argument.left(80)) {
        text += c.category() == QChar::Other_Control ? QChar(u'?') : c;
    }
    return u'"' % text % (argument.size() > 80 ? u"...\"" : u"\"");
}

// `text` in lines of at most `width` characters, every line after the first indented.
QString wrapped(const QString& text, qsizetype indent, qsizetype width) {
    // The caller has already written `indent` characters on the first line, so counting starts
    // there. A word is never split: one longer than the space left stands alone on its line and
    // runs past `width`.
    QString result;
    qsizetype lineLength = indent;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (lineLength > indent && lineLength + 1 + word.size() > width) {
            result += u'\n' % QString(indent, u' ');
            lineLength = indent;
        } else if (lineLength > indent) {
            result += u' ';
            ++lineLength;
        }
        result += word;
        lineLength += word.size();
    }
    return result;
}

constexpr qsizetype helpWidth = 80;

} // namespace

const QList<CommandLineOption>& CommandLineOptions::all() {
    // Built once, on the first call. An option takes a value when it has a list of values or a
    // value name, the last field. parse() knows passphrase-file, replace, bundle, verbose and link
    // by their names, before or besides their action, so renaming one here needs the same change
    // there.
    static const QList<CommandLineOption> options{
        {QStringLiteral("help"),
         u'h',
         {},
         Action::Help,
         QStringLiteral("Show this help and exit.")},
        {QStringLiteral("version"),
         {},
         {},
         Action::Version,
         QStringLiteral("Show the version and exit.")},
        {QStringLiteral("status"),
         {},
         {},
         Action::Status,
         QStringLiteral("Print the running client's state as one JSON object: signedIn, "
                        "principal, node, scraping, balance, todaysEarnings, lastTask, "
                        "uptimeSeconds, version.")},
        {QStringLiteral("node"),
         {},
         {QStringLiteral("on"), QStringLiteral("off")},
         Action::Node,
         QStringLiteral("Switch the running client's node on or off; returns once it is.")},
        {QStringLiteral("quit"),
         {},
         {},
         Action::Quit,
         QStringLiteral("End the running client as closing its window does; returns once it "
                        "has ended.")},
        {QStringLiteral("minimized"),
         {},
         {},
         Action::Minimized,
         QStringLiteral("Start into the tray when \"Keep running in the tray when the window is "
                        "closed\" is on and there is a tray; otherwise start with the window "
                        "minimised.")},
        {QStringLiteral("headless"),
         {},
         {},
         Action::Run,
         QStringLiteral("Run the client with no window and no display, with the sign-in saved "
                        "on this machine; status lines go to standard output. Ends on --quit, "
                        "SIGTERM or SIGINT.")},
        {QStringLiteral("verbose"),
         {},
         {},
         Action::Run,
         QStringLiteral("With --headless or --doctor: also print the client's log (HTTP "
                        "requests, connections, errors with their traces), not only the "
                        "status lines or the report.")},
        {QStringLiteral("link"),
         {},
         {},
         Action::Run,
         QStringLiteral("Hand a norvanenetwork:// deep link to the client as the browser does, "
                        "e.g. a delegation sign-in; also with --headless."),
         QStringLiteral("deep link")},
        {QStringLiteral("doctor"),
         {},
         {},
         Action::Doctor,
         QStringLiteral("Check this node's setup without starting the client: one PASS, WARN "
                        "or FAIL line per check (a failure with what to do), then a summary; "
                        "exit status 1 when a check fails.")},
        {QStringLiteral("bundle"),
         {},
         {},
         Action::Doctor,
         QStringLiteral("With --doctor: also write a diagnostics zip (report, version, error "
                        "log, recent activity; secrets removed) to a new file."),
         QStringLiteral("FILE")},
        {QStringLiteral("export-profile"),
         {},
         {},
         Action::ExportProfile,
         QStringLiteral("Back this node up (its identity, X account and X sign-in) into a new "
                        "node profile file sealed with a passphrase; the running client makes "
                        "it when one runs."),
         QStringLiteral("FILE")},
        {QStringLiteral("import-profile"),
         {},
         {},
         Action::ImportProfile,
         QStringLiteral("Restore the node of a node profile file on this computer; no client "
                        "may run. Another node of this computer is kept only with --replace."),
         QStringLiteral("FILE")},
        {QStringLiteral("passphrase-file"),
         {},
         {},
         Action::ExportProfile,
         QStringLiteral("With --export-profile or --import-profile: read the passphrase from "
                        "the first line of FILE instead of the terminal."),
         QStringLiteral("FILE")},
        {QStringLiteral("replace"),
         {},
         {},
         Action::ImportProfile,
         QStringLiteral("With --import-profile: keep this computer's own node aside (as a "
                        "copy of its store) and restore the file's node in its place.")},
    };
    return options;
}

// `arguments` must not contain the program's name, which would be taken as a positional argument.
CommandLine CommandLineOptions::parse(const QStringList& arguments) {
    CommandLine result;
    // These hold the option as typed in its long form, for the error messages, and being set tells
    // an action that was asked for from the default one.
    std::optional<QString> actionGiven;
    std::optional<QString> runOption;
    bool optionsEnded = false;
    bool helpAsked = false;
    bool bundleGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // After "--" everything is positional, even "--status"; a lone "-" is positional too.
        if (optionsEnded || !argument.startsWith(u'-') || argument == u"-") {
            result.positional.append(argument);
            continue;
        }
        if (argument == u"--") {
            optionsEnded = true;
            continue;
        }
        const CommandLineOption* option = nullptr;
        std::optional<QString> inlineValue;
        if (argument.startsWith(u"--")) {
            const qsizetype equals = argument.indexOf(u'=');
            // For "--node=on" the equals sign is at 6, so the name is the 4 characters from 2,
            // "node", and the value starts at 7. Only the first equals sign splits, so a link may
            // contain more of them.
            const QStringView name =
                QStringView(argument).sliced(2, (equals < 0 ? argument.size() : equals) - 2);
            if (equals >= 0) {
                inlineValue = argument.sliced(equals + 1);
            }
            option = findLong(name);
        } else if (argument.size() == 2) {
            // Short options cannot be joined: "-hx" has three characters, leaves `option` null and
            // is reported as unknown.
            option = findShort(argument.at(1));
        }
        if (option == nullptr) {
            return usageError(u"Unknown option " % quoted(argument) % u"; see --help.");
        }
        const QString shown = u"--" % option->name;
        QString value;
        const bool takesValue = !option->values.isEmpty() || !option->valueName.isEmpty();
        if (takesValue) {
            // Both branches of the conditional need one type, hence the explicit QString around
            // the string builder expression.
            const QString wanted = option->values.isEmpty() ? QString(u"a " % option->valueName)
                                                            : option->values.join(u" or ");
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < arguments.size()) {
                // The next argument is the value whatever it looks like, even with a leading dash;
                // the index moves on so that it is not parsed again.
                value = arguments.at(++i);
            } else {
                return usageError(shown % u" needs a value: " % wanted);
            }
            // An empty value, as in "--node=", is refused here for a fixed list; options with a
            // free value check for it in their own branches below.
            if (!option->values.isEmpty() && !option->values.contains(value)) {
                return usageError(shown % u" takes " % option->values.join(u" or ") % u", not " %
                                  quoted(value));
            }
        } else if (inlineValue) {
            return usageError(shown % u" takes no value");
        }
        // Only noted, and the loop goes on: an unknown option after --help is still an error.
        if (option->action == Action::Help) {
            helpAsked = true;
            continue;
        }
        // The profile's companions qualify its action rather than choose one.
        if (option->name == u"passphrase-file" || option->name == u"replace") {
            const bool isPassphrase = option->name == u"passphrase-file";
            if (isPassphrase ? !result.passphrasePath.isEmpty() : result.replaceNode) {
                return usageError(shown % u" can be given only once");
            }
            if (isPassphrase) {
                // An empty path is refused because a path that is not empty is what marks the
                // option as given in the check above.
                if (value.isEmpty()) {
                    return usageError(shown % u" needs a value: a " % option->valueName);
                }
                result.passphrasePath = value;
            } else {
                result.replaceNode = true;
            }
            continue;
        }
        if (option->name == u"bundle") {
            if (bundleGiven) {
                return usageError(shown % u" can be given only once");
            }
            if (value.isEmpty()) {
                return usageError(shown % u" needs a value: a " % option->valueName);
            }
            result.bundlePath = value;
            bundleGiven = true;
            continue;
        }
        // Handled before the Run branch, though the table gives it that action: there it would
        // switch on headless and count as a run option, which cannot go with --doctor.
        if (option->name == u"verbose") {
            result.verbose = true;
            continue;
        }
        // --headless and --link shape the run rather than choose an action.
        if (option->action == Action::Run) {
            if (option->name == u"link") {
                if (!result.link.isEmpty()) {
                    return usageError(QStringLiteral("--link can be given once"));
                }
                if (value.isEmpty()) {
                    return usageError(QStringLiteral("--link needs a value: a deep link"));
                }
                result.link = value;
            } else {
                // Reached by every Run option that is neither link nor verbose, so a new one in
                // the table needs its own branch or it would mean --headless.
                result.headless = true;
            }
            // With both --headless and --link the later one is kept, and a conflict message names
            // that one.
            runOption = shown;
            continue;
        }
        // Also refuses the same action twice, as in "--quit --quit".
        if (actionGiven) {
            return usageError(*actionGiven % u" and " % shown % u" cannot be given together");
        }
        actionGiven = shown;
        result.action = option->action;
        // False for "--node off" and also for an action without a value, so it tells something
        // only together with Action::Node.
        result.nodeOn = value == u"on";
        if (option->action == Action::ExportProfile || option->action == Action::ImportProfile) {
            if (value.isEmpty()) {
                return usageError(shown % u" needs a value: a " % option->valueName);
            }
            result.profilePath = value;
        }
    }
    // Checked after the loop because --doctor may follow --bundle. A request for help passes over
    // this check and the next.
    if (bundleGiven && result.action != Action::Doctor && !helpAsked) {
        return usageError(QStringLiteral("--bundle is given only with --doctor"));
    }
    if (result.verbose && !helpAsked && !result.headless && result.action != Action::Doctor) {
        return usageError(QStringLiteral("--verbose is given only with --headless or --doctor"));
    }
    // Help wins over an action given beside it and over the checks below: "--help --status extra"
    // shows the help, where "--status extra" is an error.
    if (helpAsked) {
        result.action = Action::Help;
        return result;
    }
    const bool forProfile =
        result.action == Action::ExportProfile || result.action == Action::ImportProfile;
    if (!result.passphrasePath.isEmpty() && !forProfile) {
        return usageError(QStringLiteral("--passphrase-file is given only with --export-profile or "
                                         "--import-profile"));
    }
    if (result.replaceNode && result.action != Action::ImportProfile) {
        return usageError(QStringLiteral("--replace is given only with --import-profile"));
    }
    // An action runs instead of the client, so "--status --headless" is refused. --verbose never
    // sets `runOption`, which lets it go with --doctor.
    if (actionGiven && runOption) {
        return usageError(*actionGiven % u" and " % *runOption % u" cannot be given together");
    }
    if (!result.link.isEmpty() && !result.positional.isEmpty()) {
        return usageError(u"--link takes the place of the link argument, not also " %
                          quoted(result.positional.constFirst()));
    }
    // Positional arguments are left for a run without an action, such as a link that the browser
    // hands over.
    if (actionGiven && !result.positional.isEmpty()) {
        return usageError(*actionGiven % u" takes no other arguments, not " %
                          quoted(result.positional.constFirst()));
    }
    return result;
}

QString CommandLineOptions::helpText(const QString& programName) {
    QString text = u"Usage: " % programName % u" [option] [link]\n\n" %
                   wrapped(QStringLiteral("The desktop node client of the Norvane network. "
                                          "Without an option it opens its window, or hands the "
                                          "link to the client already running for this user."),
                           0, helpWidth) %
                   u"\n\nOptions:\n";
    // A first pass finds the widest option, since the column of the descriptions must be known
    // before the first line is written.
    qsizetype width = 0;
    for (const CommandLineOption& option : all()) {
        width = std::max(width, spelled(option).size());
    }
    for (const CommandLineOption& option : all()) {
        // The widest entry, "--passphrase-file <FILE>", has 24 characters: padded to 26 after 2
        // spaces, it puts the descriptions at column 28, which is the `width + 4` given as the
        // indent. That leaves them 52 of the 80 columns.
        text += u"  " % spelled(option).leftJustified(width + 2) %
                wrapped(option.description, width + 4, helpWidth) % u'\n';
    }
    // Broken into lines by hand: wrapped() drops repeated spaces and would lose the indentation.
    // The exit statuses are plain text here and must be kept in step with what the commands
    // return.
    text += QStringLiteral(
        "\nArguments:\n"
        "  link  A norvanenetwork:// link: a sign-in delegation or an X account callback.\n"
        "\nExit status: 0 done, 1 the command failed (for --doctor: a check failed), 2\n"
        "wrong arguments, 3 no client is running (--status, --node, --quit), 4 not signed\n"
        "in (--headless).\n");
    return text;
}

} // namespace norvane
