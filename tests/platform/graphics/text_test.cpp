// The text engine, through the pixels it draws: faces fontconfig finds,
// glyphs FreeType renders, composited by pixman.
#include "core/Exceptions.h"
#include "graphics/Pixels.h"
#include "support/ScopedEnv.h"
#include "graphics/Text.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t White = 0xFFFFFF, Red = 0xFF0000, Blue = 0x0000FF, Green = 0x00FF00;

const TFace Large{"Arial Cyr", 150, true};
const TFace Small{"Arial Cyr", 13, false};

// pixman keeps no promise for the byte above red of x8r8g8b8.
std::uint32_t At(const TPixels& P, int X, int Y) { return P.Row(Y)[X] & 0xFFFFFF; }

TPixels Filled(int W, int H, std::uint32_t Pixel)
{
    TPixels P(W, H);
    FillPixels(P, P.Area(), Pixel);
    return P;
}

std::vector<std::uint32_t> PixelsOf(const TPixels& P)
{
    std::vector<std::uint32_t> All;
    for (int Y = 0; Y < P.Height(); ++Y)
        for (int X = 0; X < P.Width(); ++X)
            All.push_back(At(P, X, Y));
    return All;
}

// The smallest rectangle holding every pixel that is not Background.
TRect ChangedFrom(const TPixels& P, std::uint32_t Background)
{
    TRect R{P.Width(), P.Height(), 0, 0};
    for (int Y = 0; Y < P.Height(); ++Y)
        for (int X = 0; X < P.Width(); ++X)
            if (At(P, X, Y) != Background)
                R = TRect{std::min(R.Left, X), std::min(R.Top, Y), std::max(R.Right, X + 1), std::max(R.Bottom, Y + 1)};
    return R.IsEmpty() ? TRect{} : R;
}

TRect Moved(const TRect& R, int X, int Y) { return TRect{R.Left + X, R.Top + Y, R.Right + X, R.Bottom + Y}; }

class TextTest : public ::testing::Test {
protected:
    TTextEngine Engine;
};

// A large stem is the colour itself; its edges lie between the colour and
// what was under them, and nothing else of the picture changes.
TEST_F(TextTest, StemsAreTheColourAndEdgesBlendWithTheBackground)
{
    TPixels P = Filled(200, 200, Blue);
    const TRect Changed = Engine.Draw(P, P.Area(), 20, 10, Large, "l", Red);
    ASSERT_FALSE(Changed.IsEmpty());
    const TRect Ink = Moved(Engine.InkBox(Large, "l"), 20, 10);
    EXPECT_EQ(Changed, Ink);
    // The middle of the stem, across its whole width.
    const int Middle = (Ink.Top + Ink.Bottom) / 2;
    int Full = 0, Between = 0;
    for (int X = Ink.Left; X < Ink.Right; ++X) {
        const std::uint32_t C = At(P, X, Middle);
        Full += C == Red;
        // On the line from blue to red, and neither.
        const int R = int(C >> 16), G = int(C >> 8 & 0xFF), B = int(C & 0xFF);
        EXPECT_EQ(G, 0) << X;
        EXPECT_NEAR(R + B, 255, 1) << X;
        Between += R > 0 && B > 0;
    }
    // A stem some 20 px wide at 150 px, hinted.
    EXPECT_GE(Full, 15);
    EXPECT_GE(Between, 1);
    EXPECT_LE(Between, 2);
    EXPECT_EQ(ChangedFrom(P, Blue), Ink);
}

// Small text stays sharp: hinting puts a horizontal bar on a whole row, not
// across two half-covered ones.
TEST_F(TextTest, SmallTextIsHintedToWholePixels)
{
    TPixels P = Filled(40, 30, White);
    const TRect Ink = Moved(Engine.InkBox(Small, "T"), 5, 5);
    Engine.Draw(P, P.Area(), 5, 5, Small, "T", 0x000000);
    auto Covered = [&](int X, int Y) { return 255 - int(At(P, X, Y) & 0xFF); };
    int Dense = 0, Under = 0;
    for (int X = Ink.Left; X < Ink.Right; ++X) {
        Dense += Covered(X, Ink.Top) >= 245;
        Under += Covered(X, Ink.Top + 1) > 0;
    }
    EXPECT_GE(Dense, Ink.Width() - 2);
    // Only the stem goes on below the bar.
    EXPECT_LE(Under, 2);
}

// Whatever the clip, nothing outside it or outside the ink changes, and
// what Draw says it changed holds every pixel that did.
TEST_F(TextTest, NothingOutsideTheClipOrTheInkChanges)
{
    const std::string Text = "Победили";
    const TPoint Size = Engine.Measure(Large, Text);
    const TRect Ink = Engine.InkBox(Large, Text);
    struct TCase {
        const char* Name;
        int X, Y;
        TRect Clip;
    } Cases[] = {
        {"whole picture", 10, 10, Rect(0, 0, 900, 250)},
        {"left half", 10, 10, Rect(0, 0, 10 + Size.X / 2, 250)},
        {"a band through the middle", 10, 10, Rect(0, 60, 900, 100)},
        {"beyond the picture", 10, 10, Rect(-100, -100, 2000, 2000)},
        {"text hanging off the left and top", -100, -40, Rect(0, 0, 900, 250)},
        {"nothing of the text", 10, 10, Rect(850, 0, 900, 250)},
        {"empty", 10, 10, Rect(50, 50, 50, 80)},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TPixels P = Filled(900, 250, White);
        const TRect Changed = Engine.Draw(P, C.Clip, C.X, C.Y, Large, Text, Red);
        const TRect May = IntersectRect(IntersectRect(C.Clip, P.Area()), Moved(Ink, C.X, C.Y));
        const TRect Seen = ChangedFrom(P, White);
        EXPECT_TRUE(May.Contains(Changed)) << Changed.Left << "," << Changed.Top << "," << Changed.Right << ","
                                           << Changed.Bottom;
        EXPECT_TRUE(Changed.Contains(Seen));
        EXPECT_EQ(Seen.IsEmpty(), May.IsEmpty());
        // Glyph masks are tight to the ink: at most a faint column or row.
        if (!Seen.IsEmpty()) {
            EXPECT_TRUE(Seen.Left - Changed.Left <= 1 && Changed.Right - Seen.Right <= 1 &&
                        Seen.Top - Changed.Top <= 1 && Changed.Bottom - Seen.Bottom <= 1);
        }
    }
}

// Drawn twice, by the glyphs just rendered and by those kept, or by another
// engine: the same pixels.
TEST_F(TextTest, TheSameTextDrawsTheSamePixels)
{
    auto Drawn = [](TTextEngine& E, const TFace& Face, const std::string& Text) {
        TPixels P = Filled(700, 200, 0x336699);
        E.Draw(P, P.Area(), 3, 4, Face, Text, 0xFFCC00);
        return PixelsOf(P);
    };
    TTextEngine Other;
    for (const TFace& Face : {Large, Small}) {
        const auto First = Drawn(Engine, Face, "Чёрные!");
        EXPECT_EQ(Drawn(Engine, Face, "Чёрные!"), First);
        EXPECT_EQ(Drawn(Other, Face, "Чёрные!"), First);
        EXPECT_NE(Drawn(Engine, Face, "Белые!"), First);
    }
}

// A text is as wide as its letters and their spacing: each letter widens it,
// bold more so, pairs the face kerns closer; its height is the face's line.
TEST_F(TextTest, WidthsGrowWithTheTextAndTheFace)
{
    const TFace Regular{"Arial Cyr", 21, false}, Bold{"Arial Cyr", 21, true};
    int Before = 0;
    for (const std::string Text : {"", "E", "Ex", "Exi", "Exit"}) {
        const TPoint Size = Engine.Measure(Regular, Text);
        if (!Text.empty()) {
            EXPECT_GT(Size.X, Before) << Text;
        }
        Before = Size.X;
        EXPECT_EQ(Size.Y, Engine.Measure(Regular, "New game").Y) << Text;
    }
    EXPECT_EQ(Engine.Measure(Regular, "").X, 0);
    for (const std::string Text : {"Exit", "New game", "Играют"})
        EXPECT_GT(Engine.Measure(Bold, Text).X, Engine.Measure(Regular, Text).X) << Text;
    // The line grows with the face's size, a little beyond its em.
    int Last = 0;
    for (int Pixels : {8, 13, 21, 107, 150}) {
        const int H = Engine.Measure(TFace{"Arial Cyr", Pixels, true}, "Exit").Y;
        EXPECT_GT(H, Last);
        EXPECT_GE(H, Pixels);
        EXPECT_LE(H, Pixels * 5 / 4 + 1);
        Last = H;
    }
    // Liberation Sans kerns "AV" and "To".
    for (const TFace& Face : {Regular, Large}) {
        for (const auto& [A, B] : {std::pair{"A", "V"}, std::pair{"T", "o"}}) {
            EXPECT_LT(Engine.Measure(Face, std::string(A) + B).X,
                      Engine.Measure(Face, A).X + Engine.Measure(Face, B).X - Face.PixelHeight / 40)
                << A << B;
        }
    }
}

// The box Measure gives holds what Draw changes, which fills it across but
// for the side bearings.
TEST_F(TextTest, MeasureAgreesWithWhatIsDrawn)
{
    for (const TFace& Face : {Small, TFace{"Arial Cyr", 21, true}, TFace{"Arial Cyr", 107, true}, Large})
        for (const std::string Text : {"Играют", "Победили", "Белые!", "Чёрные!", "New game", "Exit", "jig"}) {
            SCOPED_TRACE(Text + " at " + std::to_string(Face.PixelHeight));
            const TPoint Size = Engine.Measure(Face, Text);
            TPixels P = Filled(Size.X + 40, Size.Y + 40, White);
            const TRect Changed = Engine.Draw(P, P.Area(), 20, 20, Face, Text, 0x000000);
            const TRect Seen = ChangedFrom(P, White);
            EXPECT_EQ(Changed, Moved(Engine.InkBox(Face, Text), 20, 20));
            EXPECT_TRUE(Bounds(20, 20, Size.X, Size.Y).Contains(Seen))
                << Seen.Left << "," << Seen.Top << "," << Seen.Right << "," << Seen.Bottom << " in " << Size.X
                << "x" << Size.Y;
            EXPECT_LE(Size.X - Seen.Width(), Face.PixelHeight / 6 + 2);
            // Ink from the top of the capitals to the baseline at least.
            EXPECT_GE(Seen.Height(), Face.PixelHeight * 2 / 3);
        }
}

// Cyrillic letters are the face's own, each its own shape, not the box of a
// missing glyph; bytes that are no UTF-8 still draw something.
TEST_F(TextTest, CyrillicLettersDrawTheirOwnShapes)
{
    auto Drawn = [&](const std::string& Text) {
        TPixels P = Filled(200, 200, White);
        Engine.Draw(P, P.Area(), 10, 10, Large, Text, 0x000000);
        return PixelsOf(P);
    };
    const std::vector<std::string> Letters = {"И", "Ж", "б", "ё", "ю"};
    std::vector<std::vector<std::uint32_t>> Seen;
    for (const std::string& L : Letters) {
        Seen.push_back(Drawn(L));
        EXPECT_FALSE(Engine.InkBox(Large, L).IsEmpty()) << L;
        for (std::size_t I = 0; I + 1 < Seen.size(); ++I)
            EXPECT_NE(Seen[I], Seen.back()) << Letters[I] << " and " << L;
    }
    // Two letters that are not in the face draw alike.
    EXPECT_EQ(Drawn("\u4E00"), Drawn("\u4E8C"));
    EXPECT_NE(Drawn("\u4E00"), Drawn("И"));
    EXPECT_GT(Engine.Measure(Large, "\xFF\xFE").X, 0);
    EXPECT_FALSE(Engine.InkBox(Large, "a\x80z").IsEmpty());
}

// A family fontconfig does not know draws in whatever it answers instead;
// "Arial Cyr" is Arial's metric twin by our own rule.
TEST_F(TextTest, FamiliesAreFoundAsFontconfigAnswers)
{
    EXPECT_NE(Engine.FileFor("Arial Cyr", false).find("LiberationSans-Regular"), std::string::npos)
        << Engine.FileFor("Arial Cyr", false);
    EXPECT_NE(Engine.FileFor("Arial Cyr", true).find("LiberationSans-Bold"), std::string::npos)
        << Engine.FileFor("Arial Cyr", true);
    const TFace Unknown{"No Such Face At All", 40, false};
    EXPECT_FALSE(Engine.FileFor(Unknown.Name, false).empty());
    TPixels P = Filled(300, 80, White);
    const TRect Changed = Engine.Draw(P, P.Area(), 0, 0, Unknown, "Exit", Green);
    EXPECT_FALSE(Changed.IsEmpty());
    const auto All = PixelsOf(P);
    EXPECT_GT(std::count(All.begin(), All.end(), Green), 50);
    EXPECT_GT(Engine.Measure(Unknown, "Exit").X, 40);
}

// Faces prepared on a thread draw what they would have drawn on the spot;
// whatever is asked meanwhile waits for the thread, and an engine may go
// while it runs.
TEST_F(TextTest, PreparedBesideDrawsAsOnTheSpot)
{
    const std::vector<std::pair<TFace, std::string>> Texts = {
        {Large, "Победили"}, {Small, "Играют"}, {TFace{"No Such Face At All", 20, true}, "Exit"}};
    auto Drawn = [](TTextEngine& E) {
        TPixels P = Filled(800, 220, White);
        E.Draw(P, P.Area(), 0, 0, Large, "Победили", Red);
        E.Draw(P, P.Area(), 0, 180, Small, "Играют", Blue);
        E.Draw(P, P.Area(), 100, 180, TFace{"No Such Face At All", 20, true}, "Exit", 0);
        return PixelsOf(P);
    };
    const auto OnTheSpot = Drawn(Engine);
    TTextEngine Prepared;
    Prepared.PrepareBeside(Texts);
    EXPECT_EQ(Drawn(Prepared), OnTheSpot);
    TTextEngine Asked;
    Asked.PrepareBeside(Texts);
    EXPECT_EQ(Asked.Measure(Large, "Победили").X, Engine.Measure(Large, "Победили").X);
    Asked.PrepareBeside(Texts);
    Asked.FinishPreparing();
    Asked.FinishPreparing();
    EXPECT_EQ(Drawn(Asked), OnTheSpot);
    TTextEngine Gone;
    Gone.PrepareBeside(Texts);
}

// With no font at all, asking for text fails where it is asked, on the spot
// or after preparing beside; a face whose file went is opened again once the
// file is back; a bold face without a file of its own is emboldened.
TEST_F(TextTest, AFaceThatCannotBeOpenedFailsWhereTextIsAsked)
{
    auto Fails = [](TTextEngine& E, const TFace& Face) -> std::string {
        try {
            E.Measure(Face, "Exit");
        } catch (const EOutOfResources& Error) {
            return Error.what();
        }
        return "measured";
    };
    TScratch Dir("text");
    Dir.Write("none.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
    {
        TEnv Config("FONTCONFIG_FILE", (Dir.Path / "none.conf").c_str());
        TTextEngine None;
        None.PrepareBeside({{Small, "Exit"}});
        EXPECT_EQ(Fails(None, Small), "Cannot open font Arial Cyr");
        EXPECT_EQ(None.FileFor("Arial Cyr", false), "");
        TPixels P = Filled(50, 20, White);
        EXPECT_THROW(None.Draw(P, P.Area(), 0, 0, Small, "Exit", 0), EOutOfResources);
        EXPECT_EQ(ChangedFrom(P, White), TRect{});
    }
    // One font of our own, in a folder that fontconfig indexes for us.
    const std::string Original = Engine.FileFor("Arial Cyr", false);
    fs::create_directories(Dir.Path / "fonts");
    const fs::path Font = Dir.Path / "fonts" / fs::path(Original).filename();
    fs::copy_file(Original, Font);
    // Bold asked of a regular face is made up, as the system's rules have it.
    const std::string Synthetic =
        "<match target=\"font\"><test name=\"weight\" compare=\"less_eq\"><const>medium</const></test>"
        "<test target=\"pattern\" name=\"weight\" compare=\"more_eq\"><const>bold</const></test>"
        "<edit name=\"embolden\" mode=\"assign\"><bool>true</bool></edit></match>";
    Dir.Write("one.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + (Dir.Path / "fonts").string() +
                              "</dir><cachedir>" + (Dir.Path / "cache").string() + "</cachedir>" + Synthetic +
                              "</fontconfig>\n");
    TEnv Config("FONTCONFIG_FILE", (Dir.Path / "one.conf").c_str());
    TTextEngine One;
    EXPECT_EQ(One.FileFor("Anything", false), Font.string());
    EXPECT_EQ(One.FileFor("Anything", true), Font.string());
    const TFace Bold{"Arial Cyr", 40, true}, Regular{"Arial Cyr", 40, false};
    EXPECT_GT(One.Measure(Bold, "Exit").X, One.Measure(Regular, "Exit").X);
    EXPECT_GT(One.InkBox(Bold, "l").Width(), One.InkBox(Regular, "l").Width());
    fs::rename(Font, Dir.Path / "away.ttf");
    EXPECT_EQ(Fails(One, Small), "Cannot open font Arial Cyr");
    fs::rename(Dir.Path / "away.ttf", Font);
    EXPECT_EQ(One.Measure(Small, "Exit").X, Engine.Measure(Small, "Exit").X);
}

} // namespace
