// What the graphical band map draws, read back from a grab of its plot:
// the "No rig frequency" note, a manual spot's "*", the age fading of the
// labels and the "+n" count of the labels that found no room. The plot's
// font is switched to unsmoothed glyphs so every text pixel has the pen's
// colour; texts are compared with the same text drawn in the same font, so
// no particular font is needed.
#include "spots/BandMapWindows.h"
#include "spots/colorMemo.h"
#include "spots/frmBandMapGfx.h"
#include "tests/spots/BandMapGfxFixture.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <set>

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

constexpr qint32 cRed = 0x0000C8;      // RGB(200, 0, 0)
constexpr qint32 cYellow = 0x00FFFF;   // RGB(255, 255, 0)
constexpr qint32 cBlack = 0;

class BandMapGfxGrabTest : public TBandMapGfxWindowFixture
{
protected:
    TfrmBandMapGfx *Open(const TBandMapChoice &choice, int height = 420)
    {
        TfrmBandMapGfx *w = BandMapWindows.OpenBandMap(choice);
        if (!w)
            return nullptr;
        w->resize(260, height);
        QFont font = w->Plot->font();
        font.setStyleStrategy(QFont::NoAntialias);
        w->Plot->setFont(font);
        Window = w->palette().color(QPalette::Base);
        Text = w->palette().color(QPalette::Text);
        return w;
    }
    // The plot as drawn with the spots aged by the given minutes.
    static QImage Paint(TfrmBandMapGfx *w, int minutesOld = 0)
    {
        const QDateTime now = QDateTime::currentDateTime().addSecs(minutesOld * 60);
        w->Store.Refresh(DateTimeToDays(now), now.toUTC());
        return w->Plot->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    static std::set<QRgb> Colours(const QImage &image, const QRect &area)
    {
        std::set<QRgb> seen;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                seen.insert(image.pixel(x, y) | 0xFF000000u);
        return seen;
    }
    // The area as it looks with only the text drawn on its background.
    static QImage Expected(const QImage &like, const QRect &area, const QColor &back, const QFont &font,
                           const std::function<void(QPainter &)> &draw)
    {
        QImage image(like.size(), QImage::Format_RGB32);
        image.fill(back);
        QPainter p(&image);
        p.setFont(font);
        draw(p);
        p.end();
        return image.copy(area);
    }
    // A label's area as the plot draws it: its text at the label's baseline.
    QImage ExpectedLabel(TfrmBandMapGfx *w, const QImage &like, const TSpotHit &hit, const QColor &back,
                         const QString &text, const QColor &pen) const
    {
        const QFontMetrics fm(w->Plot->font());
        const int x3 = w->ScaleWidth + 17;
        const int top = hit.Rect.top(); // ly - RowHeight div 2
        return Expected(like, hit.Rect, back, w->Plot->font(), [&](QPainter &p) {
            p.setPen(pen);
            p.drawText(x3, top + 1 + fm.ascent(), text);
        });
    }
    static QColor Rgb(qint32 color) { return ResolveColor(TColor(color)); }
    QColor Window, Text;
};

} // namespace

TEST_F(BandMapGfxGrabTest, AutoWindowWithoutRigSaysSoUntilTheRigReports)
{
    TfrmBandMapGfx *w = Open(AutoChoice());
    ASSERT_NE(w, nullptr);
    QImage image = Paint(w);
    ASSERT_DOUBLE_EQ(w->RigFreqKHz, 0);
    ASSERT_DOUBLE_EQ(w->CenterKHz, 14020);
    const QFontMetrics fm(w->Plot->font());
    const QString none = S("No rig frequency");
    const QColor grey = BlendColor(Text, Window, 50);
    const QRect row(w->ScaleWidth + 1, w->PlotHeight / 2 + w->TopMargin, w->Plot->width() - w->ScaleWidth - 1,
                    fm.height());
    EXPECT_EQ(Colours(image, row), (std::set<QRgb>{Window.rgb(), grey.rgb()}));
    const QImage expected = Expected(image, row, Window, w->Plot->font(), [&](QPainter &p) {
        p.setPen(grey);
        p.drawText((w->Plot->width() + w->ScaleWidth - fm.horizontalAdvance(none)) / 2,
                   w->PlotHeight / 2 + w->TopMargin + fm.ascent(), none);
    });
    EXPECT_TRUE(image.copy(row) == expected) << "the note is not drawn centred right of the scale";

    // With a rig frequency the note is gone and the rig line is drawn.
    w->SetRigFreq(S("20M"), 14025, S("CW"));
    image = Paint(w);
    const QRect plot(w->ScaleWidth + 1, 0, w->Plot->width() - w->ScaleWidth - 1, w->Plot->height());
    const std::set<QRgb> colours = Colours(image, plot);
    EXPECT_EQ(colours.count(grey.rgb()), 0u);
    EXPECT_EQ(colours.count(QColor(0, 0, 208).rgb()), 1u);
}

TEST_F(BandMapGfxGrabTest, LabelsCarryTheManualStarAndFadeWithAge)
{
    AddBandMapSpot(14015, S("Q1MAN"), S("CW"), S("20M"), QString(), cRed, qint32(clWindow), 2, false, false,
                   QString(), 0);
    AddBandMapSpot(14025, S("Q1YEL"), S("CW"), S("20M"), S("up 2"), cBlack, cYellow, 0, false, false, S("sk1"), 0);
    TfrmBandMapGfx *w = Open(StoreCentre(S("20M"), 14020));
    ASSERT_NE(w, nullptr);

    struct Case
    {
        int minutesOld, fade;
    } cases[] = {{0, 0}, {6, 40}, {9, 70}}; // first aging 5, second 8 minutes
    for (const Case &c : cases) {
        const QImage image = Paint(w, c.minutesOld);
        ASSERT_EQ(w->Hits.size(), 2u) << c.minutesOld;
        const TSpotHit &manual = w->Hits[0], &coloured = w->Hits[1];
        ASSERT_EQ(manual.Call, S("Q1MAN"));

        // On the window colour nothing is filled; the text is the spot colour faded towards it.
        const QColor red = BlendColor(Rgb(cRed), Window, c.fade);
        EXPECT_EQ(Colours(image, manual.Rect), (std::set<QRgb>{Window.rgb(), red.rgb()})) << c.minutesOld;
        EXPECT_TRUE(image.copy(manual.Rect) == ExpectedLabel(w, image, manual, Window, S("Q1MAN*"), red))
            << "manual label at " << c.minutesOld << " minutes";

        // A label background of its own fills the rectangle and is what the text fades towards.
        const QColor yellow = Rgb(cYellow);
        const QColor ink = BlendColor(Rgb(cBlack), yellow, c.fade);
        EXPECT_EQ(Colours(image, coloured.Rect), (std::set<QRgb>{yellow.rgb(), ink.rgb()})) << c.minutesOld;
        EXPECT_TRUE(image.copy(coloured.Rect) == ExpectedLabel(w, image, coloured, yellow, S("Q1YEL up 2"), ink))
            << "coloured label at " << c.minutesOld << " minutes";
    }
}

TEST_F(BandMapGfxGrabTest, CrowdedLabelsLeaveTheirCountInTheCorner)
{
    // Calls far apart, so none counts as a busted copy of its neighbour.
    const char *const calls[] = {"Q1AAA", "K2BBB", "N3CCC", "W4DDD", "G5EEE", "F6FFF", "D7GGG"};
    for (int i = 0; i < 7; ++i)
        AddBandMapSpot(14020 + i * 0.1, S(calls[i]), S("CW"), S("20M"), QString(), cRed, qint32(clWindow), 0, false,
                       false, S("sk1"), 0);
    TfrmBandMapGfx *w = Open(StoreCentre(S("20M"), 14020), 220);
    ASSERT_NE(w, nullptr);
    const QImage image = Paint(w);
    ASSERT_EQ(w->Store.Count(), 7);
    const int hidden = 7 - int(w->Hits.size());
    ASSERT_GT(hidden, 0);
    ASSERT_GT(w->Hits.size(), 1u);
    // Stacked downwards from the first spot's row, touching without overlap.
    for (size_t i = 1; i < w->Hits.size(); ++i)
        EXPECT_EQ(w->Hits[i].Rect.top(), w->Hits[i - 1].Rect.bottom() + 1) << i;

    const QFontMetrics fm(w->Plot->font());
    const QString more = S("+") + QString::number(hidden);
    const QRect corner(w->Plot->width() - fm.horizontalAdvance(more) - 4, w->Plot->height() - w->RowHeight - 2,
                       fm.horizontalAdvance(more), fm.height());
    const QColor grey = BlendColor(Text, Window, 50);
    EXPECT_EQ(Colours(image, corner), (std::set<QRgb>{Window.rgb(), grey.rgb()}));
    const QImage expected = Expected(image, corner, Window, w->Plot->font(), [&](QPainter &p) {
        p.setPen(grey);
        p.drawText(corner, Qt::AlignLeft | Qt::AlignTop, more);
    });
    EXPECT_TRUE(image.copy(corner) == expected) << more.toStdString();
}
