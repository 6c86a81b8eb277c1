#pragma once
// The channel editor's table without its window: 100 channel rows of frequency text, name and
// disabled mark, the antenna shown for each frequency, the key rules of each column, closing
// the gaps on "Ok", the check that every frequency is one, and the import of channel files.
// Rows are counted from 0 here (grid row i + 1).
#include "channels/channelcontrol.h"

#include <QChar>
#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace dialogs {

inline constexpr int kChannelRows = 100;
enum ChannelColumn { colFrequency = 0, colName = 1, colDisabled = 2, colAnt = 3 };

inline constexpr const char* kChannelErrorCaption = "Channel Error";

class TChannelGrid {
public:
    // The cell's text; column 3 is the antenna computed when the frequency was last noted.
    const QString& Cell(int col, int row) const;
    // Columns 0..2; writing column 0 does not recompute the antenna (UpdateAnt does).
    void SetCell(int col, int row, const QString& text);
    void UpdateAnt(int row);

    // The operations the main window uses.
    void SetFrequency(int i, double mhz); // "0.0#####", antenna updated
    void SetName(int i, const QString& name) { SetCell(colName, i, name); }
    void SetDisabled(int i, bool on) { SetCell(colDisabled, i, on ? QStringLiteral("X") : ""); }
    // Rows up to the first with an empty frequency.
    int Count() const;
    double Frequency(int i) const; // 0 when the cell is no number
    QString Name(int i) const;     // the frequency text when the name is empty
    bool Disabled(int i) const { return !Cell(colDisabled, i).isEmpty(); }

    // Delete: the row's frequency, name and disabled mark emptied.
    void ClearRow(int i);
    void ToggleDisabled(int i);
    void ClearAll();
    // Every non-empty row moved up into the nearest empty row above it, in order.
    void CloseGaps();
    // The row taken out at `from` and put back in at `to`, the rows between closing up behind
    // it (a row dragged to another place).
    void MoveRow(int from, int to);
    // The first row (from 0) whose frequency cell is not a usable frequency in MHz, or
    // nothing; and the message that refuses "Ok" for it.
    std::optional<int> FirstBadFrequency() const;
    static QString BadFrequencyText(int row, const QString& cell);
    // The rows as the channel list is rebuilt from them (after CloseGaps).
    std::vector<channels::EditorRow> Rows() const;

    // Appends the channels of a channel file after the last channel row; rows beyond the
    // hundredth are dropped. False when the file's format broke off (the rows read before
    // stay).
    bool Import(std::string_view fileBytes);

    // "VHF" (up to 250 MHz), "UHF" (up to 500), "UHF2" above; empty for an empty cell or one
    // that is no number.
    static QString AntText(const QString& frequencyCell);
    // The frequency cell's number: digits with at most one point; nothing otherwise.
    static std::optional<double> ParseFrequency(const QString& cell);
    static QString FormatFrequency(double mhz);
    // The frequency column's key filter: digits, "." and the editing keys (Backspace,
    // Ctrl+C, Ctrl+X); Ctrl+V only with a clipboard text of digits and points.
    static bool FrequencyKeyAllowed(QChar c, const QString& clipboard);
    // Whether text arriving as a whole (pasted, dropped) may go into a frequency cell: digits
    // and points only.
    static bool FrequencyTextAllowed(const QString& text);

private:
    struct Row {
        std::array<QString, 4> cells;
    };
    std::array<Row, kChannelRows> rows_;
};

} // namespace dialogs
