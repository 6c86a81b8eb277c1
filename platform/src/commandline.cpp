#include "platform/commandline.h"

#include "platform/programhome.h"
#include "version.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>

namespace platform {
namespace {

void writeTo(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

QString optionSyntax(const QCommandLineOption& option) {
    QStringList names;
    for (const QString& n : option.names())
        names << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
    QString s = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        s += QLatin1Char(' ') + option.valueName();
    return s;
}

// Whether a file can be made in `folder`: tried, since permission bits say nothing of a
// read-only file system or of what root may do.
bool canWriteIn(const QString& folder) {
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".write-test-XXXXXX")));
    return probe.open();
}

} // namespace

bool useOffscreenWithoutDisplay() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}

QString suiteVersion() {
    return QStringLiteral(DF_SUITE_VERSION);
}

CommandLine::CommandLine(QString program, QString description)
    : program_(std::move(program)), description_(std::move(description)) {
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                 QStringLiteral("Show this help and exit.")));
    addOption(QCommandLineOption(QStringLiteral("version"),
                                 QStringLiteral("Show the version and exit.")));
}

void CommandLine::addHomeOption() {
    homeOption_ = true;
    addValueOption({QStringLiteral("home")}, QStringLiteral("DIR"),
                   QStringLiteral("Keep the program's files (settings, logs, maps) in DIR, "
                                  "made when missing. Without it an installed program keeps "
                                  "them in ~/.local/share/dfsuite ($XDG_DATA_HOME/dfsuite), "
                                  "one run from its build folder beside itself."));
}

void CommandLine::addFlag(const QStringList& names, const QString& description) {
    addOption(QCommandLineOption(names, description));
}

void CommandLine::addValueOption(const QStringList& names, const QString& valueName,
                                 const QString& description, const QString& defaultValue) {
    addOption(QCommandLineOption(names, description, valueName, defaultValue));
}

void CommandLine::addOption(const QCommandLineOption& option) {
    parser_.addOption(option);
    options_.push_back(option);
}

void CommandLine::addPositional(const QString& name, const QString& description, Arity arity) {
    positionals_.push_back({name, description, arity});
}

void CommandLine::setEpilogue(const QString& text) {
    epilogue_ = text;
}

QString CommandLine::helpText() const {
    QString usage = QStringLiteral("Usage: %1 [options]").arg(program_);
    for (const Positional& p : positionals_) {
        switch (p.arity) {
        case Arity::Required:
            usage += QStringLiteral(" %1").arg(p.name);
            break;
        case Arity::Optional:
            usage += QStringLiteral(" [%1]").arg(p.name);
            break;
        case Arity::Many:
            usage += QStringLiteral(" [%1...]").arg(p.name);
            break;
        }
    }
    QString text = usage + QStringLiteral("\n\n") + description_ + QStringLiteral("\n\nOptions:\n");
    // The parser keeps the options in the order they were added.
    QList<QPair<QString, QString>> rows;
    int width = 0;
    for (const QCommandLineOption& o : options_) {
        QString d = o.description();
        if (!o.defaultValues().isEmpty() && !o.defaultValues().constFirst().isEmpty())
            d += QStringLiteral(" (default: %1)").arg(o.defaultValues().constFirst());
        rows.append({optionSyntax(o), d});
        width = std::max(width, static_cast<int>(rows.back().first.size()));
    }
    for (const auto& [syntax, d] : rows)
        text += QStringLiteral("  %1  %2\n").arg(syntax.leftJustified(width), d);
    if (!positionals_.empty()) {
        text += QStringLiteral("\nArguments:\n");
        int pw = 0;
        for (const Positional& p : positionals_)
            pw = std::max(pw, static_cast<int>(p.name.size()));
        for (const Positional& p : positionals_)
            text += QStringLiteral("  %1  %2\n").arg(p.name.leftJustified(pw), p.description);
    }
    if (!epilogue_.isEmpty())
        text += QLatin1Char('\n') + epilogue_ + (epilogue_.endsWith('\n') ? "" : "\n");
    return text;
}

void CommandLine::reportError(const QString& message) const {
    writeTo(
        stderr,
        QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(program_, message));
}

std::optional<int> CommandLine::parse(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return parse(arguments);
}

std::optional<int> CommandLine::parse(const QStringList& arguments) {
    if (!parser_.parse(arguments.isEmpty() ? QStringList{program_} : arguments)) {
        reportError(parser_.errorText());
        return 2;
    }
    if (parser_.isSet(QStringLiteral("help"))) {
        writeTo(stdout, helpText());
        return 0;
    }
    if (parser_.isSet(QStringLiteral("version"))) {
        writeTo(stdout, QStringLiteral("%1 %2\n").arg(program_, suiteVersion()));
        return 0;
    }
    const bool homeGiven = homeOption_ && parser_.isSet(QStringLiteral("home"));
    const QString dir = homeGiven ? parser_.value(QStringLiteral("home")) : QString();
    // "--home --home X" would otherwise make a folder named "--home".
    if (homeGiven && (dir.isEmpty() || dir.startsWith(QLatin1Char('-')))) {
        reportError(QStringLiteral("option '--home' needs a folder"));
        return 2;
    }
    if (!positionalsFit())
        return 2;
    if (homeGiven && !initProgramHome({program_, QStringLiteral("--home"), dir})) {
        reportError(QStringLiteral("the folder '%1' cannot be made or used").arg(dir));
        return 2;
    }
    if (homeOption_ && !homeGiven && !initProgramHome(QStringList{program_})) {
        reportError(QStringLiteral("the program's home folder '%1' cannot be made")
                        .arg(programHome().path()));
        return 2;
    }
    // The program still starts (its windows and the devices work), but nothing it keeps will
    // be there next time: said now rather than when the first file fails.
    if (homeOption_ && !canWriteIn(programHome().path()))
        writeTo(stderr, QStringLiteral("%1: the home folder '%2' cannot be written: settings, "
                                       "logs and maps made now will not be kept\n")
                            .arg(program_, programHome().path()));
    return std::nullopt;
}

bool CommandLine::positionalsFit() const {
    const QStringList given = parser_.positionalArguments();
    size_t required = 0;
    bool unbounded = false;
    for (const Positional& p : positionals_) {
        if (p.arity == Arity::Required)
            ++required;
        if (p.arity == Arity::Many)
            unbounded = true;
    }
    if (static_cast<size_t>(given.size()) < required) {
        reportError(QStringLiteral("missing argument '%1'")
                        .arg(positionals_[static_cast<size_t>(given.size())].name));
        return false;
    }
    if (!unbounded && static_cast<size_t>(given.size()) > positionals_.size()) {
        reportError(QStringLiteral("unexpected argument '%1'")
                        .arg(given[static_cast<qsizetype>(positionals_.size())]));
        return false;
    }
    return true;
}

bool CommandLine::isSet(const QString& name) const {
    return parser_.isSet(name);
}

QString CommandLine::value(const QString& name) const {
    for (const Positional& p : positionals_)
        if (p.name == name)
            return positional(name);
    return parser_.value(name);
}

QStringList CommandLine::positionals() const {
    return parser_.positionalArguments();
}

QString CommandLine::positional(const QString& name) const {
    const QStringList given = parser_.positionalArguments();
    for (size_t i = 0; i < positionals_.size(); ++i) {
        if (positionals_[i].name != name)
            continue;
        if (positionals_[i].arity == Arity::Many)
            return given.mid(static_cast<qsizetype>(i)).join(QLatin1Char(' '));
        return static_cast<qsizetype>(i) < given.size() ? given[static_cast<qsizetype>(i)]
                                                        : QString();
    }
    return {};
}

std::optional<long long> CommandLine::intValue(const QString& name, long long min,
                                               long long max) const {
    const QString text = value(name);
    bool ok = false;
    const long long v = text.toLongLong(&ok);
    if (!ok || v < min || v > max) {
        reportError(
            QStringLiteral("'%1' is not a valid value for '%2' (a whole number from %3 to %4)")
                .arg(text, name)
                .arg(min)
                .arg(max));
        return std::nullopt;
    }
    return v;
}

std::optional<double> CommandLine::doubleValue(const QString& name, double min, double max) const {
    const QString text = value(name);
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !(v >= min && v <= max)) {
        reportError(QStringLiteral("'%1' is not a valid value for '%2' (a number from %3 to %4)")
                        .arg(text, name)
                        .arg(min)
                        .arg(max));
        return std::nullopt;
    }
    return v;
}

} // namespace platform
