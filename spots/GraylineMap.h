#pragma once
// The world map with the night side darkened for one UTC minute, and the
// overlays drawn over it: a straight line, three lists of line segments
// (short path, long path, beam track) and small markers. Overlay positions
// are degrees with the latitude negated (north negative), as the picture
// grows downwards. GUI thread only.
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QPainter;

class TGraylineMap
{
public:
    static constexpr int MaxWidth = 2048;
    static constexpr int MaxHeight = 1024;
    static constexpr int MaxSegments = 5000;
    static constexpr int MaxMarkers = 127;

    struct TSegment
    {
        double Lon1 = 0, Lat1 = 0, Lon2 = 0, Lat2 = 0;
    };
    struct TMarker
    {
        int Kind = 0; // 1 line, 2 square, 3 cross
        double Lon1 = 0, Lat1 = 0, Lon2 = 0, Lat2 = 0;
        QString Label; // kept, not drawn
        QColor Color;
        int Size = 0; // half the edge in pixels
    };

    // Throws std::runtime_error when the file is no readable picture.
    explicit TGraylineMap(const QString &fileName);
    // An empty picture throws as well.
    explicit TGraylineMap(const QImage &picture);

    int PenWidth = 0;
    int BeamPenWidth = 0;
    QColor ShortPathColor, LongPathColor, BeamColor;
    bool NeedsRedraw = false;
    bool Disabled = false;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }

    void CalcTerminator(const QDateTime &utc);
    // With left = right the picture is drawn at its own size.
    void DrawMap(int left, int top, int right, int bottom, QPainter &canvas);

    void SetDxLine(bool on, double lon1, double lat1, double lon2, double lat2);
    void AddMarker(int kind, double lon1, double lat1, double lon2, double lat2, const QString &label,
                   const QColor &color, int size);
    void ClearMarkers() { Markers.clear(); }
    void AddPoint(double lon1, double lat1, double lon2, double lat2) { Add(0, lon1, lat1, lon2, lat2); }
    void AddLongPathPoint(double lon1, double lat1, double lon2, double lat2) { Add(1, lon1, lat1, lon2, lat2); }
    void AddBeamPoint(double lon1, double lat1, double lon2, double lat2) { Add(2, lon1, lat1, lon2, lat2); }
    // 0, 1, 2 one list; 3 lists 0 and 1; -1 all; anything else nothing.
    void ClearPoints(int kind);

    // What is drawn, for the owner and the tests.
    const std::vector<TSegment> &Segments(int kind) const { return Lists[size_t(kind)]; }
    const std::vector<TMarker> &MarkerList() const { return Markers; }
    bool DxLineOn = false;
    double DxLonWest = 0, DxLatWest = 0, DxLonEast = 0, DxLatEast = 0;
    // Shade of a pixel by picture row (0 at the top): 0 not computed, even
    // values 2..198, below 100 night.
    int ShadeAt(int x, int row) const;
    double SubSolarLon() const { return FSubSolarLon; }
    const QImage &WorkingPicture() const { return Working; }
    static int ShadeOfElevation(int tenths);

private:
    void Init(const QImage &picture);
    void Add(int kind, double lon1, double lat1, double lon2, double lat2);
    int Shade(int x, int y);
    int Elevation(int x, int y) const;
    void BlockFill(int x1, int y1, int x2, int y2, int depth);
    void Rebuild();
    void DrawSegment(QPainter &canvas, double lon1, double lat1, double lon2, double lat2, bool wrap) const;
    QPointF Project(double lon, double lat) const;

    int FWidth = 400;
    int FHeight = 200;
    qint64 LastMinute;
    double FSubSolarLon = 0;
    int DeclIndex = 0;
    double SinDecl = 0, CosDecl = 1;
    std::vector<uint8_t> Buffer; // rows from the south
    std::vector<int> HourIndex;
    QImage Day, Working;
    std::array<std::vector<TSegment>, 3> Lists;
    std::vector<TMarker> Markers;
    // The rectangle of the overlays being drawn.
    int PL = 0, PT = 0, PR = 0, PB = 0;
};

// The angle index of the renderer's 1024-step tables.
int GraylineAngleIndex(double degrees);
