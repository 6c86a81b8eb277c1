#include "channels/channelfile.h"

namespace channels {

ChannelFileImport ParseChannelFile(std::string_view text, std::size_t maxRows) {
    ChannelFileImport result;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        if (text[i] == '\r' || text[i] == '\n')
            ++i;
        if (i >= n)
            break;
        ChannelFileRow row;
        while (i < n && text[i] != ',') {
            const char c = text[i];
            if ((c < '0' || c > '9') && c != '.') {
                result.formatError = true;
                return result;
            }
            row.frequency += c;
            ++i;
        }
        if (i >= n) { // a frequency without its comma
            result.formatError = true;
            return result;
        }
        ++i; // the comma
        // A name ends at CR, and also at a lone LF, so a file with LF line ends does not
        // run all its lines into one name.
        while (i < n && text[i] != '\r' && text[i] != '\n')
            row.name += text[i++];
        if (i < n && text[i] == '\r')
            ++i;
        if (row.name.empty())
            row.name = row.frequency;
        if (result.rows.size() < maxRows)
            result.rows.push_back(std::move(row));
    }
    return result;
}

} // namespace channels
