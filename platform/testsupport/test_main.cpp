// GoogleTest entry point with a Qt application, so tests can use the event
// loop, timers, message windows and (offscreen) widgets.
#include <QApplication>
#include <gtest/gtest.h>

// The sanitizers' settings for every test, built in so that they hold however a test is
// started (CTest, by hand, under a debugger). The environment variables still override them.
extern "C" {
// Leaks inside system libraries that we do not own (font, bus and GL initialisation).
const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libdbus\nleak:libglib\n";
}
// The runtime of GCC 12 takes a dynamic TLS block that malloc happens to place 16 bytes past
// a page boundary for one with the header of a glibc older than 2.25, reads a made-up range
// from before it, and the leak checker's thread then dies at exit ("Tracer caught signal 11")
// after a test that passed. Without the interceptor the leak check runs whole.
const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
// No suppressions: a race in our own code is fixed, never listed.
// die_after_fork=0: tests start the real programs with QProcess, whose child only calls exec
// after the fork; the thread sanitizer would otherwise kill it there.
const char* __tsan_default_options() {
    return "halt_on_error=1:second_deadlock_stack=1:die_after_fork=0";
}
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A port a test did not map opens nothing, in the test and in every program it starts:
    // never the machine's own serial devices.
    if (qEnvironmentVariableIsEmpty("DFSUITE_PORTS_ONLY"))
        qputenv("DFSUITE_PORTS_ONLY", "1");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
