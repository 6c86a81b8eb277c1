#pragma once
// Channel files as the memory loader writes them and the channel editor imports them:
// 8-bit text, one channel a line, "frequency,name" with CR LF line ends, no header, no quoting.
// The frequency is only the characters 0-9 and "."; an empty name means the name is the
// frequency text.
//
//   0145.500000,1
//   146.52,Repeater
//   462.5625,
#include <string>
#include <string_view>
#include <vector>

namespace channels {

struct ChannelFileRow {
    std::string frequency; // as written (digits and points)
    std::string name;      // the frequency text when the file gives none
    bool operator==(const ChannelFileRow&) const = default;
};

struct ChannelFileImport {
    std::vector<ChannelFileRow> rows; // the rows read before any error, at most maxRows
    // A character other than a digit or "." in a frequency field: reading stopped there and
    // the editor shows "Error encountered in reading the file.  Check file format." /
    // "File Error".
    bool formatError = false;
};

// Reads the whole file. Each line: skip one CR or LF standing at the start; the frequency up
// to the next comma (stop with formatError at any other character, and at a frequency that
// runs to the end of the text without a comma); the name up to the next CR or LF or the end.
// Rows beyond maxRows are not kept.
ChannelFileImport ParseChannelFile(std::string_view text, std::size_t maxRows = 100);

inline constexpr const char* kChannelFileErrorCaption = "File Error";
inline constexpr const char* kChannelFileErrorText =
    "Error encountered in reading the file.  Check file format.";

} // namespace channels
