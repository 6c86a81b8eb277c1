#pragma once
// Socket error numbers as the programs report them: the Windows socket
// numbers (10000 + the BSD error number, 11001..11004 for name look-ups), the
// component's own codes 1..4, and the message text of each. The system's
// errno and getaddrinfo() results are translated here, in one place.
#include <string>

namespace transport {

// The component's own codes. They have no message of their own.
constexpr int ZSOCK_NO_PORT = 1;         // no port given
constexpr int ZSOCK_NO_ADDRESS = 2;      // no remote address given
constexpr int ZSOCK_HOST_UNRESOLVED = 3; // the host name did not resolve
constexpr int ZSOCK_TIMED_OUT = 4;       // a blocking call ran past Timeout

constexpr int WSABASEERR = 10000;
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEPFNOSUPPORT = 10046;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETOOMANYREFS = 10059;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAELOOP = 10062;
constexpr int WSAENAMETOOLONG = 10063;
constexpr int WSAEHOSTDOWN = 10064;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSAENOTEMPTY = 10066;
constexpr int WSAEPROCLIM = 10067;
constexpr int WSAEUSERS = 10068;
constexpr int WSAEDQUOT = 10069;
constexpr int WSAESTALE = 10070;
constexpr int WSAEREMOTE = 10071;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
// A system failure with no socket number of its own (an errno that sockets
// do not normally give). It shows as "Not a WinSock error".
constexpr int WSASYSCALLFAILURE = 10107;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

// The message for an error number; "Not a WinSock error" for anything that
// is not a standard socket error (the component's codes 1..4 included).
std::string SocketErrorText(int error);

// The socket error number for an errno value (0 for 0). EPIPE, which a
// send gives on a connection the peer has reset or closed, is reported as
// a reset; errno values without a socket counterpart give WSASYSCALLFAILURE.
int WinsockErrorFromErrno(int err);

// The name look-up error number for a getaddrinfo() result (0 for 0).
// EAI_SYSTEM is translated through `sysErrno`.
int WinsockErrorFromLookup(int gaiResult, int sysErrno);

} // namespace transport
