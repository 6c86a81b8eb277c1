// Every program and tool of the suite follows one command-line convention: --help and
// --version answer on standard output with status 0, an unknown option is refused by name with
// status 2, and none of them starts working or makes files on the way.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const char* const kPrograms[] = {"Azimark",         "AzimarkServer", "Quorin",
                                 "Geoplate",        "Chanload",      "Dialset",
                                 "Ledgerly",        "dfsim",         "df_demomap",
                                 "poll_throughput", "map_bench",     "server_relay_bench"};

struct Outcome {
    int exitCode = -1;
    QByteArray out, err;
};

Outcome run(const QString& program, const QStringList& args, const QString& cwd) {
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.start(program, args);
    Outcome r;
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        r.err = "did not end within 20 s";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

TEST(CommandLineConvention, EveryProgramAnswersHelpVersionAndRefusesUnknownOptions) {
    const QString bin = QStringLiteral(DF_BIN_DIR);
    int checked = 0;
    for (const char* name : kPrograms) {
        const QString exe = bin + "/" + name;
        if (!QFileInfo(exe).isExecutable())
            continue; // not built in this tree
        ++checked;
        SCOPED_TRACE(name);
        QTemporaryDir cwd;
        const Outcome help = run(exe, {"--help"}, cwd.path());
        EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
        EXPECT_TRUE(help.out.startsWith("Usage: " + QByteArray(name)))
            << help.out.left(200).toStdString();
        EXPECT_TRUE(help.out.contains("--version"));

        const Outcome version = run(exe, {"--version"}, cwd.path());
        EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
        EXPECT_EQ(version.out, QByteArray(name) + " " + DF_SUITE_VERSION_TEXT + "\n");

        const Outcome bad = run(exe, {"--no-such-option"}, cwd.path());
        EXPECT_EQ(bad.exitCode, 2) << bad.err.toStdString();
        EXPECT_TRUE(bad.err.contains("no-such-option")) << bad.err.toStdString();
        EXPECT_TRUE(bad.out.isEmpty()) << bad.out.toStdString();

        // Nothing was written where the program was started ("--help" as a file name, a home).
        EXPECT_TRUE(QDir(cwd.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }
    EXPECT_GE(checked, 1) << "no program found in " << bin.toStdString();
}

} // namespace
