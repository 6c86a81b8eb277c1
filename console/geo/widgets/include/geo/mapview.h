#pragma once
// Loading and zooming the map shown in the main window's scroll area. The
// main window's LoadMap, ZoomMap, ZoomInExecute, ZoomOutExecute and
// MapPopupPopup delegate here; the site collection follows every change
// through mapChanged() (its SetMap).
#include "geo/tmap.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <vector>

class QScrollArea;

namespace geo {

class TMapView : public QObject {
    Q_OBJECT
public:
    // Creates the map control inside the scroll area, at its top-left corner.
    explicit TMapView(QScrollArea* scrollBox, QObject* parent = nullptr);

    TMap* Map() const { return map_; }
    QScrollArea* ScrollBox() const { return box_; }

    // How maps are opened (where reduced copies go); applies from the next LoadMap.
    void SetMapOptions(const MapSource::Options& options) { options_ = options; }

    // Opens the map file and shows it at zoom level 0. On failure (the error
    // sentence in *error) the previous map and georeference stay in force.
    bool LoadMap(const QString& path, QString* error = nullptr);
    // The map's name as the tool bar shows it: " name ".
    QString MapNameText() const { return mapName_.isEmpty() ? QString() : ' ' + mapName_ + ' '; }
    QString MapPath() const { return mapPath_; }

    // One zoom step (2 or 0.5): resizes the control, follows with the
    // transform, scrolls the zoom centre to the middle. False, with nothing
    // changed, when the step would make the map empty or too large.
    bool ZoomMap(double factor);
    bool ZoomIn();  // ZoomMap(2), level + 1
    bool ZoomOut(); // ZoomMap(0.5), level - 1
    int ZoomLevel() const { return zoomLevel_; }
    // Re-applies a saved level by repeated steps (start-up).
    void ApplyZoomLevel(int level);

    // Where the map's pop-up menu was last opened, in control pixels.
    void SetZoomCentre(QPoint p) { zoomCentre_ = p; }
    QPoint ZoomCentre() const { return zoomCentre_; }

    // Zooms by whole steps and scrolls so that every location is in view with `margin`
    // pixels around them, at the largest zoom up to the picture's own size that shows them all
    // (or the smallest there is).
    // False without a map or locations.
    bool ShowLocations(const std::vector<TLocation>& where, int margin);
    // Whether the location lies in the part of the map the scroll area shows now.
    bool InView(const TLocation& where) const;

    QPoint ScrollPosition() const;
    void SetScrollPosition(QPoint p);

signals:
    void mapChanged();
    void mapNameChanged(const QString& text);

private:
    QScrollArea* box_;
    TMap* map_;
    QString mapName_, mapPath_;
    QPoint zoomCentre_;
    int zoomLevel_ = 0;
    MapSource::Options options_;
};

} // namespace geo
