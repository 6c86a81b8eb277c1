#pragma once
// The file manager without its screen: the three kinds of file it deletes by modification
// time, the range each frame selects, and the deletion itself.
//
//   frame          folders (under the program's home)   extension
//   log files      "log"                                ".log"
//   playback files "log", "log/Playback"                ".bpb"
//   event files    "log", "log/Events"                  ".evt"
//
// Only plain files directly inside those folders are ever deleted. Each folder is opened once,
// without following a link (a folder that is a link is refused as a whole), and every entry is
// judged and removed relative to that open folder, so a name can never lead elsewhere: links
// (wherever they point), sub-folders and devices are left alone, and a name with a path
// separator, "." or ".." is refused. Extensions are compared without regard to ASCII case, as
// the file system the logs were first kept on did.
//
// Files in use (the console has them open or writes to them) are never deleted nor counted;
// they are known by the file itself (device and inode), not by the spelling of their names.
//
// Times are compared in whole seconds, the resolution of the time boxes: a file modified
// during the second a limit names counts as modified at the limit.
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QString>
#include <QTime>

#include <array>
#include <string>
#include <vector>

namespace filemanager {

enum class TRangeChoice { None = 0, ModifiedBefore = 1, ModifiedBetween = 2 };

struct TDateRange {
    TRangeChoice Choice = TRangeChoice::None;
    QDateTime Begin;
    QDateTime End;
    // Whether a file of this modification time is to be deleted: never with None; not later
    // than Begin with ModifiedBefore; not earlier than Begin and not later than End with
    // ModifiedBetween.
    bool Covers(const QDateTime& modified) const;
};

// A limit: the whole days of the date box plus the time of day of the time box.
QDateTime Limit(const QDate& date, const QTime& time);

enum TFileKind : int { fkLog = 0, fkPlayback = 1, fkEvent = 2, kKindCount = 3 };

struct TFolderRule {
    const char* Folder; // relative to the home, "/" separated
    const char* Extension;
    TFileKind Kind;
};
// In the order the folders are handled.
extern const std::array<TFolderRule, 5> kFolderRules;

struct TDeleteReport {
    int Deleted = 0;
    std::array<int, kKindCount> DeletedOfKind{};
    std::vector<QString> Failed;         // matched but could not be removed
    std::vector<QString> RefusedFolders; // a log folder that is a link or no folder
    std::vector<QString> LeftAlone;      // entries with a matching name that are no plain file
    std::vector<QString> InUse;          // covered, but in use: kept
};

// Deletes, folder by folder in table order, the files each kind's range covers, except the
// files in use.
TDeleteReport DeleteFiles(const QDir& home, const std::array<TDateRange, kKindCount>& ranges,
                          const std::vector<QString>& inUse = {});

// Whether a name may be removed from a folder: no path separator, not "." or "..", not empty,
// no NUL.
bool IsPlainName(const std::string& name);

} // namespace filemanager
