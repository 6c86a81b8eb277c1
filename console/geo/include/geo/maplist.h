#pragma once
// The map items of the console's "Map" menu, kept without widgets: the main
// window mirrors Items() into radio menu items (group 10) above a separator
// and "More Maps...".
//
// Start-up: when section MAP of the configuration lists maps (NUMMAPS,
// MAPSEL, MAP0..), every listed file that exists becomes an item, captioned
// with its file name without folder and extension; the item whose list
// index equals MAPSEL is checked and is the one to load. Otherwise the "Map"
// folder in the program's home is listed: at most 15 "*.map" files, by name,
// none loaded.
//
// "More Maps...": once the chosen file has loaded, an item with the same
// caption (case-sensitive) is only checked. Otherwise a new item is checked;
// with 15 or more items it replaces the item at a rotating position (0, 1,
// ... 14, 0, ...; 0 at program start), else it is added at the end.
//
// Close: NUMMAPS and MAP0.. in menu order, MAPSEL only while an item is
// checked; MAP keys left from a longer list are removed.
#include "platform/inifile.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace geo {

struct MapItem {
    QString caption;
    QString path;
    friend bool operator==(const MapItem&, const MapItem&) = default;
};

class TMapList {
public:
    static constexpr int kMaxFolderMaps = 15;
    static constexpr int kRotation = 15;

    using FileExists = std::function<bool(const QString& path)>;

    // Builds the list from section MAP, or from homeFolder/Map when it lists
    // none (then the first file found is checked). Returns the index of the checked item to
    // load, if any.
    std::optional<int> Build(const platform::IniFile& config, const QString& homeFolder,
                             const FileExists& exists = {});

    // After "More Maps..." loaded the file at path; returns the checked index.
    int AddOpened(const QString& path);
    // A click on an item: it becomes the checked one.
    void Check(int index);

    void Save(platform::IniFile& config) const;

    const std::vector<MapItem>& Items() const { return items_; }
    int Checked() const { return checked_; }
    std::optional<QString> CheckedPath() const;
    // The separator below the items; present once items were listed at
    // start-up from the configuration, or once an item was added.
    bool HasSeparator() const { return separator_; }

    // File name without folder and without its extension.
    static QString CaptionFromPath(const QString& path);

private:
    std::vector<MapItem> items_;
    int checked_ = -1;
    bool separator_ = false;
    int rotation_ = 0;
};

} // namespace geo
