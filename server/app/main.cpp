// AzimarkServer: shares the serially attached DF unit of a site with the network's clients.
//
//   AzimarkServer [--home DIR]
//
// The settings file AzimarkServer.ini lives in the home (beside the program unless --home
// says otherwise). SIGTERM and SIGINT quit as the Quit button does. Without a display the
// program runs on the offscreen platform. Every start and stop of serving is one line on
// standard output or standard error. The optional rig-control port ([RIGCTL]) serves hamlib
// clients.
#include "mainform.h"

#include "platform/commandline.h"
#include "platform/desktopprogram.h"

int main(int argc, char** argv) {
    platform::CommandLine cmd(
        "AzimarkServer",
        "The site server: shares the DF unit on this computer's serial line (and the receiver "
        "behind it) with the tracking and unit consoles over TCP.");
    cmd.addHomeOption();
    cmd.setEpilogue(
        "Settings are kept in AzimarkServer.ini in the home. With [IP] RUNS=1 the server "
        "starts serving by itself and keeps trying again after a failure. [IP] LISTEN names "
        "the one local address to listen on (an IPv4 or IPv6 address or a host name; "
        "absent: every address), [IP] ALLOW the client addresses and networks taken (e.g. "
        "192.168.4.0/24, 10.0.0.7; absent: every client).\n"
        "Rig control for hamlib clients (rigctl -m 2 -r host:port, and programs using "
        "hamlib's NET rigctl model) is off unless [RIGCTL] PORT names a TCP port (hamlib "
        "uses 4532). [RIGCTL] LISTEN and ALLOW limit it as [IP] LISTEN and ALLOW limit the "
        "main port; [RIGCTL] READONLY=1 lets clients read the receiver's frequency, mode and "
        "signal strength but not tune it.\n"
        "Serial ports COM1..COM8 are mapped to devices by DFSUITE_PORTS (e.g. "
        "DFSUITE_PORTS=COM1=/dev/ttyUSB0) or the per-user ports file.");
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;

    platform::DesktopProgram program(argc, argv, "AzimarkServer");
    QApplication::setQuitOnLastWindowClosed(false);
    server::TForm1 form;
    program.setMainWindow(&form, [&form] { form.QuitClick(); });
    form.show();
    return program.exec();
}
