// The core's plain functions: the scale a screen gets and the conversions
// between logical pixels, device pixels and the window system's units; the
// texts error messages are made of; the program's name as a title.
#include "core/Format.h"
#include "core/Scale.h"
#include "core/SysUtils.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TFactor {
    int Width, Height, Scale;
};

TEST(ScaleFactor, FromTheScreenSizeAlone)
{
    const TFactor Table[] = {
        {640, 480, 1},   {800, 600, 1},   {1024, 768, 1},  {1280, 1024, 1}, {1920, 1080, 1},
        {1600, 1200, 2}, {1920, 1200, 2}, {2560, 1440, 2}, {2560, 1600, 2}, {2880, 1800, 3},
        {3840, 2160, 3}, {5120, 2880, 4}, {799, 600, 1},   {1600, 1199, 1},
    };
    for (const TFactor& F : Table)
        EXPECT_EQ(TScale::ForScreen(F.Width, F.Height), F.Scale) << F.Width << " x " << F.Height;
}

// Logical lengths to device pixels and back: whole pixels covering a length,
// and the nearest, half a logical pixel rounding up.
TEST(Scale, DevicePixelsAndBack)
{
    const TScale S3(3);
    EXPECT_EQ(S3.ToDevice(7), 21);
    EXPECT_EQ(S3.ToDevice(Rect(1, 2, 3, 4)), Rect(3, 6, 9, 12));
    EXPECT_EQ(S3.Covering(0), 0);
    EXPECT_EQ(S3.Covering(1), 1);
    EXPECT_EQ(S3.Covering(3), 1);
    EXPECT_EQ(S3.Covering(4), 2);
    EXPECT_EQ(S3.Nearest(1), 0);
    EXPECT_EQ(S3.Nearest(2), 1);
    EXPECT_EQ(S3.Nearest(4), 1);
    EXPECT_EQ(S3.Nearest(5), 2);
    // Less than one device pixel a logical one, or a unit, is one.
    EXPECT_EQ(TScale(0, -2), TScale(1, 1));
    EXPECT_EQ(TScale(0).ToDevice(5), 5);
}

// A point in the window system's units is the logical pixel under it,
// rounded down on both sides of the window's corner: a press just left of
// the window is not in its first column.
TEST(Scale, PointsFromUnits)
{
    struct TCase {
        int Device, Unit, X, Y;
        TPoint Logical;
    };
    const TCase Table[] = {
        {1, 1, 5, -5, {5, -5}},   {3, 1, 0, 2, {0, 0}},     {3, 1, 3, 5, {1, 1}},    {3, 1, -1, -3, {-1, -1}},
        {3, 1, -4, -6, {-2, -2}}, {2, 2, 5, 1, {5, 1}},      {4, 2, 3, -1, {1, -1}},  {2, 1, -1, 1, {-1, 0}},
    };
    for (const TCase& C : Table) {
        TPoint P = TScale(C.Device, C.Unit).FromUnits(C.X, C.Y);
        EXPECT_EQ(P.X, C.Logical.X) << C.Device << "/" << C.Unit << " at " << C.X;
        EXPECT_EQ(P.Y, C.Logical.Y) << C.Device << "/" << C.Unit << " at " << C.Y;
    }
    // Lengths the other way: a logical length in units, device pixels and units.
    const TScale S(4, 2);
    EXPECT_EQ(S.ToUnits(10), 20);
    EXPECT_EQ(S.DeviceToUnits(9), 4);
    EXPECT_EQ(S.UnitsToDevice(4), 8);
}

// The first placeholder of its kind is filled, once; the value is not read
// for placeholders of its own.
TEST(Format, FillsTheFirstPlaceholder)
{
    EXPECT_EQ(Format("Cannot open file %s.", std::string("!Поле.bmp")), "Cannot open file !Поле.bmp.");
    EXPECT_EQ(Format("%s and %s", std::string("one")), "one and %s");
    EXPECT_EQ(Format("%s", std::string("100%s")), "100%s");
    EXPECT_EQ(Format("no placeholder", std::string("x")), "no placeholder");
    EXPECT_EQ(Format("%d of %d", -3), "-3 of %d");
    EXPECT_EQ(Format("%s, %d", 7), "%s, 7");
}

TEST(FileNames, TitlesAndNativeNames)
{
    EXPECT_EQ(TitleFromFileName("/usr/lib/games/shakhmaty/chess.bin"), "Chess");
    EXPECT_EQ(TitleFromFileName("CHESS"), "Chess");
    EXPECT_EQ(TitleFromFileName("/odd.dir/prog"), "Prog");
    EXPECT_EQ(TitleFromFileName(""), "");
    // A "\" in a relative name is the directory separator; an absolute name is the system's own.
    EXPECT_EQ(NativeFileName("MUSIC\\1.MID"), "MUSIC/1.MID");
    EXPECT_EQ(NativeFileName("/tmp/a\\b"), "/tmp/a\\b");
}

} // namespace
