#include "transport/wsaerror.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <netdb.h>

using namespace transport;

// The errno values the socket calls give, as the programs report them.
TEST(WsaError, SystemErrorsBecomeSocketNumbersWithTheirTexts) {
    struct Case {
        int err;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {ECONNREFUSED, 10061, "Connection refused"},
        {ETIMEDOUT, 10060, "Connection timed out"},
        {ECONNRESET, 10054, "Connection reset by peer"},
        {EPIPE, 10054, "Connection reset by peer"},
        {ECONNABORTED, 10053, "Software caused connection abort"},
        {EHOSTUNREACH, 10065, "No route to host"},
        {ENETUNREACH, 10051, "Network is unreachable"},
        {ENETDOWN, 10050, "Network is down"},
        {EADDRINUSE, 10048, "Address already in use"},
        {EADDRNOTAVAIL, 10049, "Cant assign requested address"},
        {EWOULDBLOCK, 10035, "Operation would block"},
        {EAGAIN, 10035, "Operation would block"},
        {EINPROGRESS, 10036, "Operation now in progress"},
        {EALREADY, 10037, "Operation already in progress"},
        {ENOTCONN, 10057, "Socket is not connected"},
        {EISCONN, 10056, "Socket is already connected"},
        {EMFILE, 10024, "Too many open files"},
        {ENFILE, 10024, "Too many open files"},
        {EACCES, 10013, "Permission denied"},
        {EPERM, 10013, "Permission denied"},
        {EINVAL, 10022, "Invalid argument"},
        {EBADF, 10009, "Bad file number"},
        {ENOTSOCK, 10038, "Socket operation on non-socket"},
        {ENOBUFS, 10055, "No buffer space available"},
        {EAFNOSUPPORT, 10047, "Address family not supported by protocol family"},
        {EINTR, 10004, "Interrupted system call"},
        {EIO, WSASYSCALLFAILURE, "Not a WinSock error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WinsockErrorFromErrno(c.err), c.code);
        EXPECT_EQ(SocketErrorText(WinsockErrorFromErrno(c.err)), c.text);
    }
    EXPECT_EQ(WinsockErrorFromErrno(0), 0);
}

TEST(WsaError, LookupResultsBecomeHostErrors) {
    EXPECT_EQ(WinsockErrorFromLookup(0, 0), 0);
    EXPECT_EQ(SocketErrorText(WinsockErrorFromLookup(EAI_NONAME, 0)), "Host not found");
    EXPECT_EQ(SocketErrorText(WinsockErrorFromLookup(EAI_AGAIN, 0)),
              "Nonauthoritative host not found");
    EXPECT_EQ(SocketErrorText(WinsockErrorFromLookup(EAI_FAIL, 0)), "Nonrecoverable error");
    EXPECT_EQ(SocketErrorText(WinsockErrorFromLookup(EAI_NODATA, 0)), "No Data");
    EXPECT_EQ(WinsockErrorFromLookup(EAI_SYSTEM, ECONNREFUSED), 10061);
}

// The component's own codes have no text of their own, nor does any number
// outside the table (10000 itself, 10008 between two real ones).
TEST(WsaError, OwnCodesAndUnknownNumbersAreNotWinsockErrors) {
    for (int code : {0, 1, 2, 3, 4, 10000, 10008, 10090, 11005, -1})
        EXPECT_EQ(SocketErrorText(code), "Not a WinSock error") << code;
    EXPECT_EQ(SocketErrorText(10093), "WinSock not initialized");
    EXPECT_EQ(SocketErrorText(10071), "Too many levels of remote in path");
}
