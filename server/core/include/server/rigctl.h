#pragma once
// The rig-control port's protocol: the text protocol of hamlib's network rig daemon, as its
// "NET rigctl" client (rig model 2) and scripts speak it. Pure functions: a request line in,
// either a reply text or one receiver command (an ICOM CI-V or AOR frame through the DF unit)
// out, and the receiver's answer turned into the reply.
//
// Requests are one line each: a one-letter command ("f", "F 145500000") or a backslash and
// the long name ("\get_freq", "\dump_state"). A leading '+' asks for the extended response
// (records on lines of their own); any other punctuation but '\', '?', '_' and '#' asks for it
// with that character between the records. Replies:
//   default   get: the values, one a line, or "RPRT n" on failure; set: "RPRT n"
//   extended  "<long name>: <arguments>", then "<Key>: <value>" per value, then "RPRT n"
//
// What is served: frequency (get and set, ICOM and AOR), mode and passband (ICOM), the signal
// strength (ICOM: STRENGTH in dB relative to S9, RAWSTR the meter's 0..255), the client's
// handshake (\chk_vfo, \dump_state, \get_lock_mode: never locked) and q. Everything else answers
// "not implemented" (-4); the server never answers for the receiver what it did not ask the
// receiver.
#include "server/servframes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace server::rigctl {

// hamlib's reply codes (the n of "RPRT n").
inline constexpr int kOk = 0;
inline constexpr int kInvalid = -1;        // a missing or malformed argument
inline constexpr int kNotImplemented = -4; // the receiver (or this port) cannot do it
inline constexpr int kTimedOut = -5;       // the receiver did not answer
inline constexpr int kProtocolError = -8;  // the receiver's answer could not be read
inline constexpr int kRejected = -9;       // the receiver refused (FA), or the port is read-only
inline constexpr int kNotAvailable = -11;  // the receiver reports no frequency

struct Request {
    char separator = 0; // 0: the default protocol; else the extended response's separator
    std::string name;   // the long name ("get_freq"), or the word as received when unknown
    std::vector<std::string> args;
    bool known = false; // one of the commands this port serves
    bool extended() const { return separator != 0; }
};
// One request line (without its line end). Nothing for a blank line.
std::optional<Request> ParseRequest(std::string_view line);

// Where the receiver is and what the port may do.
struct Target {
    std::uint8_t dfAddress = 1;
    Receiver receiver;
    bool readOnly = false;
};

struct Action {
    enum class Kind { Reply, Quit, Receiver };
    Kind kind = Kind::Reply;
    std::string reply;         // Reply: the whole text to send
    Bytes frame;               // Receiver: the command frame for the line
    std::uint8_t replyKey = 0; // Receiver: the first payload byte of the answer (FB for a set)
};
// What to do for a request: answer at once, close, or ask the receiver.
Action Plan(const Request& request, const Target& target);

// The reply to a request that went to the receiver: `frame` is the answer as the server's
// framer cuts it (from address first), nullptr when the receiver did not answer in time.
std::string Answer(const Request& request, const Target& target,
                   std::optional<std::span<const std::uint8_t>> frame);

// The reply "RPRT n" in the request's protocol.
std::string Status(const Request& request, int code);

// The client's handshake: the receiver's capabilities in the daemon's dump_state layout.
std::string DumpState(const Target& target);

// The S-meter reading 0..255 in dB relative to S9: 6 dB an S unit, S9 at 200, S0 at 0.
int StrengthDb(int meter);

} // namespace server::rigctl
