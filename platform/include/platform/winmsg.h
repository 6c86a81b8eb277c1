#pragma once
// Message numbers of the notification windows. Workers post or send these to
// a MessageWindow; the numbers are kept as the programs have always used them.
#include <cstdint>

namespace platform {

using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

constexpr unsigned WM_USER = 0x0400;
constexpr unsigned WM_APP = 0x8000;
constexpr unsigned WM_QUERYENDSESSION = 0x0011;
constexpr unsigned WM_ENDSESSION = 0x0016;
constexpr unsigned WM_TIMER = 0x0113;

// Serial and socket components: the data (or socket) notification.
constexpr unsigned WM_COMM_DATA = WM_USER;
// Socket component: host look-up finished.
constexpr unsigned WM_SOCKET_DNS = WM_USER + 1;

// Poll engine -> its own window.
constexpr unsigned WM_POLL_DATA = WM_USER + 1;    // data received
constexpr unsigned WM_POLL_TIMEOUT = WM_USER + 2; // command timed out
constexpr unsigned WM_POLL_SENT = WM_USER + 3;    // data sent (delivered synchronously)

// Site collection -> tracking console main window.
constexpr unsigned WM_RX_FREQUENCY = WM_APP + 400;   // a receiver reported its frequency
constexpr unsigned WM_DF_PANEL = WM_APP + 401;       // panel settings arrived
constexpr unsigned WM_DF_PARAMS = WM_APP + 402;      // parameter settings arrived
constexpr unsigned WM_NEW_BEARING = WM_APP + 404;    // a site has a new bearing
constexpr unsigned WM_NO_BEARING = WM_APP + 406;     // a site has no bearing
constexpr unsigned WM_START_POLL = WM_APP + 407;     // start a poll cycle
constexpr unsigned WM_FREQ_CONFIRMED = WM_APP + 408; // every enabled site confirmed the channel

} // namespace platform
