#pragma once
// The one command-line convention of every program, tool and benchmark of the
// suite:
//
//   --help           what the program is and its options, on standard output
//   --version        the suite's version, on standard output
//   --home DIR       (where the program has a home) moves its files "beside the
//                    program" to DIR
//   anything else    an error that names the option or argument, exit status 2
//
// Usage in main():
//
//     platform::CommandLine cmd("dfsim", "Serves simulated DF units on pseudo-terminals.");
//     cmd.addValueOption("seed", "N", "Seed of the noise generators.");
//     cmd.addPositional("scenario", "The scenario file.", platform::Arity::Optional);
//     if (auto exitCode = cmd.parse(argc, argv)) return *exitCode;
//
// parse() prints help, the version or the error itself and returns the exit
// status the program ends with; it returns nothing when the program goes on.
// It needs no QCoreApplication, so tools without Qt's event loop use it too.
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace platform {

// Chooses Qt's offscreen platform when there is no display (no DISPLAY or
// WAYLAND_DISPLAY) and QT_QPA_PLATFORM is not set, so that every program runs
// headless for tests, the demo and unattended sites. Call before creating the
// application object. True when it did: nobody can see the program's windows.
bool useOffscreenWithoutDisplay();

// The suite's version ("0.1"), one value configured into the build.
QString suiteVersion();

enum class Arity {
    Optional, // zero or one
    Required, // exactly one
    Many,     // zero or more (must be last)
};

class CommandLine {
public:
    CommandLine(QString program, QString description);

    // "--home DIR"; parse() then sets the program's home (creating the folder),
    // and fails with a message when DIR is missing, empty, looks like an option
    // or cannot be created.
    void addHomeOption();
    // A switch without a value ("--run"). Names are long names without dashes;
    // a one-letter name is a short option ("-v").
    void addFlag(const QStringList& names, const QString& description);
    // An option that takes a value ("--seed N").
    void addValueOption(const QStringList& names, const QString& valueName,
                        const QString& description, const QString& defaultValue = {});
    void addPositional(const QString& name, const QString& description, Arity arity);
    // A few lines after the option list (examples, environment variables).
    void setEpilogue(const QString& text);

    // Parses the arguments (the first is the program itself). Returns the exit
    // status when the program must stop now: 0 after --help or --version, 2
    // after an error (which has been written to standard error).
    std::optional<int> parse(const QStringList& arguments);
    std::optional<int> parse(int argc, char** argv);

    bool isSet(const QString& name) const;
    QString value(const QString& name) const;
    QStringList positionals() const;
    // The value of a positional by its name, or empty when absent.
    QString positional(const QString& name) const;

    // An integer option or positional value in [min, max]; on a bad value the
    // error naming the option is written to standard error and nothing is
    // returned (callers then end with status 2).
    std::optional<long long> intValue(const QString& name, long long min, long long max) const;
    std::optional<double> doubleValue(const QString& name, double min, double max) const;

    QString helpText() const;
    // "<program>: <message>" and a hint to --help on standard error.
    void reportError(const QString& message) const;

private:
    void addOption(const QCommandLineOption& option);
    // False (after reporting) when the positionals given do not match those declared.
    bool positionalsFit() const;
    struct Positional {
        QString name;
        QString description;
        Arity arity;
    };
    QString program_;
    QString description_;
    QString epilogue_;
    QCommandLineParser parser_;
    std::vector<QCommandLineOption> options_;
    std::vector<Positional> positionals_;
    bool homeOption_ = false;
};

} // namespace platform
