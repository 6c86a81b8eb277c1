#pragma once
// Initialisation files (settings files of sections and keys) with the
// semantics the programs have always relied on:
//
//   [SECTION]          section names in square brackets
//   KEY=value          one key per line
//   ; comment          kept as it is, like blank lines and any other line
//                      that is not a section or key=value
//
// - Section and key names compare without regard to ASCII case; a section or
//   key keeps the spelling it was first written with.
// - The first occurrence wins: of a duplicate key in a section, and of a
//   section that appears twice (keys of the later copy are not seen).
// - Sections and keys keep their order; new keys go after the last key of
//   their section, new sections at the end of the file.
// - A value read is trimmed of surrounding blanks and of one matching pair of
//   surrounding quotes, double or single. A value written that would not read
//   back the same (surrounding blanks, or surrounding quotes) is written in
//   double quotes.
//   Line breaks cannot be part of a line, so in names and values written they
//   become spaces.
// - Bytes are kept as they are: no encoding conversion, Windows-1252 texts
//   survive. LF or CRLF line ends are read; CRLF is written.
// - Typed reads take a default, returned when the key is absent or its value
//   does not parse as the type. Integers: decimal, or hexadecimal written
//   "0x1F" or "$1F", 32 bits. Booleans: written 1 and 0, read as any integer,
//   nonzero meaning true. Floats: written in the shortest decimal form that
//   reads back as the same number, with the user's decimal separator, and read
//   with it (UserLocale).
//
// Writes change only the copy in memory; save() (also named UpdateFile())
// writes the whole file to a temporary file in the same folder, flushes it to
// disk and renames it over the original, so a crash leaves either the old or
// the new file, never half of one. A missing file reads as empty.
//
// The per-user registry is kept the same way: registryIniPath() gives the file
// for a key path such as "Software\\Halvane\\Quorin", whose sub-keys ("CON",
// "PCCOM", ...) are its sections and whose values are its keys.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace platform {

class IniFile {
public:
    // An empty file with no path (save() fails until a path is set).
    IniFile() = default;
    // Reads the file; a missing or unreadable file reads as empty (see loaded()).
    explicit IniFile(std::string path);

    // Parses file bytes (LF or CRLF).
    static IniFile fromBytes(std::string_view bytes);
    // The whole file as written by save(), CRLF line ends.
    std::string toBytes() const;

    const std::string& path() const { return path_; }
    void setPath(std::string path) { path_ = std::move(path); }
    // Re-reads the file at path(), dropping unsaved changes. False when the file
    // exists but cannot be read (the content is then empty); a missing file is
    // not a failure.
    bool reload();

    // Writes the file (temporary file, flush, rename). False on any failure,
    // with errno saying why; the file on disk is then unchanged. A missing
    // folder is created.
    bool save() const;
    bool UpdateFile() const { return save(); }

    // The system calls save() makes on the file and its folder. Tests replace them to make a
    // write fail part-way (a full disk) or to see the order of the writes, the flushes and the
    // rename; system() gives the real ones.
    struct SaveCalls {
        std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
        std::function<int(int fd)> fsync;
        std::function<int(const char* from, const char* to)> rename;
        static SaveCalls system();
    };
    bool save(const SaveCalls& calls) const;

    // Names as first written, in file order, each once.
    std::vector<std::string> sections() const;
    // Keys of a section in order, each once (the first spelling).
    std::vector<std::string> keys(std::string_view section) const;
    // Keys with their values as readString() gives them, in order.
    std::vector<std::pair<std::string, std::string>> values(std::string_view section) const;

    bool sectionExists(std::string_view section) const;
    bool valueExists(std::string_view section, std::string_view key) const;

    std::string readString(std::string_view section, std::string_view key,
                           std::string_view def = {}) const;
    int readInteger(std::string_view section, std::string_view key, int def) const;
    bool readBool(std::string_view section, std::string_view key, bool def) const;
    double readFloat(std::string_view section, std::string_view key, double def) const;

    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, int value);
    void writeBool(std::string_view section, std::string_view key, bool value);
    void writeFloat(std::string_view section, std::string_view key, double value);

    // Removes every copy of the section with its lines (comments in it included).
    void eraseSection(std::string_view section);
    // Removes every occurrence of the key in the section.
    void deleteKey(std::string_view section, std::string_view key);

private:
    struct Line {
        std::string text;     // the line as read or written, without its line end
        bool isKey = false;   // a key=value line
        std::string key;      // trimmed key name (isKey only)
        std::string rawValue; // everything after '=' (isKey only)
    };
    struct Section {
        std::string name; // trimmed name; empty for the lines before the first header
        bool hasHeader = false;
        std::string header; // the header line as read or written
        std::vector<Line> lines;
    };

    const Section* findSection(std::string_view name) const;
    Section* findSection(std::string_view name);
    const Line* findKey(std::string_view section, std::string_view key) const;
    void parse(std::string_view bytes);

    std::string path_;
    std::vector<Section> sections_;
};

// Pure helpers, exposed for tests and for readers of single values.
namespace ini {
// Trims blanks and one matching pair of surrounding quotes ("..." or '...').
std::string unquote(std::string_view raw);
// Decimal or hexadecimal ("0x", "$") 32-bit integer, optional sign; the
// whole text must be the number.
std::optional<int> parseInteger(std::string_view text);
} // namespace ini

// The folder of the suite's per-user files (port map, registry stand-in):
// $DFSUITE_CONFIG_HOME when set, else $XDG_CONFIG_HOME/dfsuite, else
// $HOME/.config/dfsuite.
std::string userConfigDir();

// The file standing in for a per-user registry key: the key path's parts
// below a leading "Software" become folders and the last part the file name,
// "Software\\Halvane\\Quorin" -> <userConfigDir()>/registry/Halvane/Quorin.ini.
// Parts are kept as spelled; characters other than letters, digits, blank,
// '-', '_' and '.' become '_', and a part of only dots becomes '_', so a key
// path never leaves the folder. An empty key path gives an empty result.
std::string registryIniPath(std::string_view keyPath);

} // namespace platform
