#include "geo/maplist.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using geo::MapItem;
using geo::TMapList;

namespace {

platform::IniFile config(const std::string& text) {
    return platform::IniFile::fromBytes(text);
}

std::vector<QString> captions(const TMapList& list) {
    std::vector<QString> out;
    for (const MapItem& i : list.Items())
        out.push_back(i.caption);
    return out;
}

TEST(MapList, FromTheConfigurationSkippingMissingFiles) {
    const auto ini = config("[MAP]\r\nNUMMAPS=4\r\nMAPSEL=2\r\nMAP0=/maps/North.map\r\n"
                            "MAP1=/maps/gone.map\r\nMAP2=/maps/Sound Region.map\r\n"
                            "MAP3=/maps/old.v2.map\r\n");
    TMapList list;
    const auto load =
        list.Build(ini, "/home", [](const QString& p) { return !p.contains("gone"); });
    EXPECT_EQ(captions(list), (std::vector<QString>{"North", "Sound Region", "old.v2"}));
    // MAPSEL counts the listed paths, the missing one included.
    ASSERT_TRUE(load);
    EXPECT_EQ(*load, 1);
    EXPECT_EQ(list.CheckedPath(), QString("/maps/Sound Region.map"));
    EXPECT_TRUE(list.HasSeparator());

    TMapList missingSelection;
    EXPECT_FALSE(
        missingSelection.Build(config("[MAP]\nNUMMAPS=2\nMAPSEL=1\nMAP0=/a.map\nMAP1=/b.map\n"),
                               "/home", [](const QString& p) { return p == "/a.map"; }));
    EXPECT_EQ(missingSelection.Checked(), -1);
}

TEST(MapList, WithoutConfiguredMapsTheMapFolderIsListed) {
    QTemporaryDir home;
    QDir(home.path()).mkdir("Map");
    auto touch = [&](const QString& name) {
        QFile f(home.filePath("Map/" + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    TMapList list;
    EXPECT_FALSE(list.Build(config(""), home.path()));
    EXPECT_TRUE(list.Items().empty());
    EXPECT_FALSE(list.HasSeparator());

    for (int i = 0; i < 17; ++i)
        touch(QString("m%1.map").arg(i, 2, 10, QChar('0')));
    touch("notes.txt");
    touch("Upper.MAP");
    // A fresh home shows the first map listed rather than an empty window.
    EXPECT_EQ(list.Build(config("[MAP]\nNUMMAPS=0\n"), home.path()), 0);
    ASSERT_EQ(list.Items().size(), 15u);
    EXPECT_EQ(list.Items()[0].caption, "m00");
    EXPECT_EQ(list.Items()[0].path, home.filePath("Map/m00.map"));
    EXPECT_EQ(list.Items()[14].caption, "m14");
    EXPECT_EQ(list.CheckedPath(), home.filePath("Map/m00.map"));
    EXPECT_TRUE(list.HasSeparator());
}

TEST(MapList, MoreMapsChecksAnExistingCaptionOrAdds) {
    TMapList list;
    list.Build(config(""), "/nowhere");
    EXPECT_EQ(list.AddOpened("/a/Harbour.map"), 0);
    EXPECT_TRUE(list.HasSeparator());
    EXPECT_EQ(list.AddOpened("/a/Hills.map"), 1);
    // Same caption from another folder: only checked, nothing added.
    EXPECT_EQ(list.AddOpened("/elsewhere/Harbour.map"), 0);
    EXPECT_EQ(list.Items().size(), 2u);
    EXPECT_EQ(list.Items()[0].path, "/a/Harbour.map");
    // Captions compare case-sensitively.
    EXPECT_EQ(list.AddOpened("/a/harbour.map"), 2);
    // A name with more dots keeps all but its extension.
    EXPECT_EQ(list.Items()[list.AddOpened("/a/Sound.Region.map")].caption, "Sound.Region");
}

TEST(MapList, SixteenthAndLaterMapsReplaceInRotation) {
    TMapList list;
    list.Build(config(""), "/nowhere");
    for (int i = 0; i < 15; ++i)
        list.AddOpened(QString("/m/%1.map").arg(i));
    EXPECT_EQ(list.AddOpened("/m/sixteenth.map"), 0);
    EXPECT_EQ(list.AddOpened("/m/seventeenth.map"), 1);
    ASSERT_EQ(list.Items().size(), 15u);
    EXPECT_EQ(list.Items()[0].caption, "sixteenth");
    EXPECT_EQ(list.Items()[1].caption, "seventeenth");
    EXPECT_EQ(list.Items()[2].caption, "2");
    for (int i = 0; i < 13; ++i)
        list.AddOpened(QString("/n/%1.map").arg(i));
    EXPECT_EQ(list.AddOpened("/n/wrapped.map"), 0); // after position 14 comes 0 again
    EXPECT_EQ(list.Checked(), 0);
}

TEST(MapList, SaveWritesTheMenuBack) {
    auto ini = config("[MAP]\r\nNUMMAPS=5\r\nMAPSEL=4\r\nMAP0=/x.map\r\nMAP4=/old.map\r\n"
                      "OTHER=kept\r\n");
    TMapList list;
    list.Build(ini, "/home", [](const QString& p) { return p == "/x.map"; });
    list.AddOpened("/y.map");
    list.Save(ini);
    EXPECT_EQ(ini.readInteger("MAP", "NUMMAPS", -1), 2);
    EXPECT_EQ(ini.readString("MAP", "MAP0"), "/x.map");
    EXPECT_EQ(ini.readString("MAP", "MAP1"), "/y.map");
    EXPECT_EQ(ini.readInteger("MAP", "MAPSEL", -1), 1);
    EXPECT_FALSE(ini.valueExists("MAP", "MAP4"));
    EXPECT_EQ(ini.readString("MAP", "OTHER"), "kept");

    // Nothing checked: no MAPSEL; no items: NUMMAPS 0.
    TMapList empty;
    empty.Build(config(""), "/nowhere");
    empty.Save(ini);
    EXPECT_EQ(ini.readInteger("MAP", "NUMMAPS", -1), 0);
    EXPECT_FALSE(ini.valueExists("MAP", "MAPSEL"));
    EXPECT_FALSE(ini.valueExists("MAP", "MAP0"));
}

} // namespace
