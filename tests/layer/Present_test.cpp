// What a surface hands the window system, read in the window's backing store. A surface hands over
// only the pixels that differ from those it handed over last. A timer's handler has its changes
// shown once its timer event is over, before any event it posted. An event loop the handler runs
// (as a message box does) still sees them shown while it runs.
#include "Controls.h"
#include "FormTesting.h"
#include "GreySurface.h"
#include "Pixels.h"
#include "Timer.h"

#include <QApplication>
#include <QBackingStore>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPalette>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The grey surface, whose handed-over pixels a test reads.
struct Window final : formtest::GreySurface {
    // The pixel the window system has at (x, y): the window's backing store.
    QRgb Shown(int x, int y) const
    {
        const auto* image = dynamic_cast<const QImage*>(surface.backingStore()->paintDevice());
        return image ? image->pixel(x, y) : 0;
    }
    void Fill(TColor color) { GreySurface::Fill(QRect(10, 10, 20, 10), color); }
};

// An event delivered when the queue reaches it.
struct Probe : QObject {
    std::function<void()> run;
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        run();
        return true;
    }
};

class Present : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(formtest::PumpUntil([&] { return window.Shown(15, 15) == qRgb(0x80, 0x80, 0x80); }));
    }
    void RunTimerOnce(std::function<void()> handler)
    {
        bool ran = false;
        timer.SetOnTimer(TNotifyEvent([&](TObject*) {
            timer.SetEnabled(false);
            handler();
            ran = true;
        }));
        timer.SetInterval(1);
        timer.SetEnabled(true);
        ASSERT_TRUE(formtest::PumpUntil([&] { return ran; }));
    }

    Window window;
    TTimer timer{nullptr};
};

TEST_F(Present, TheHandlersChangesAreShownBeforeTheEventsItPosted)
{
    Probe probe;
    QRgb seen = 0;
    probe.run = [&] { seen = window.Shown(15, 15); };
    RunTimerOnce([&] {
        window.Fill(0x0000FF); // red
        QCoreApplication::postEvent(&probe, new QEvent(QEvent::User));
    });
    ASSERT_TRUE(formtest::PumpUntil([&] { return seen != 0; }));
    EXPECT_EQ(seen, qRgb(0xFF, 0, 0));
}

TEST_F(Present, AnEventLoopInTheHandlerShowsWhatItChanged)
{
    QRgb seenInside = 0;
    RunTimerOnce([&] {
        window.Fill(0x00FF00); // green
        QEventLoop loop;
        QTimer::singleShot(50, &loop, [&] {
            seenInside = window.Shown(15, 15);
            loop.quit();
        });
        loop.exec();
    });
    EXPECT_EQ(seenInside, qRgb(0, 0xFF, 0));
    EXPECT_EQ(window.Shown(15, 15), qRgb(0, 0xFF, 0));
}

// A surface deleted while it waits for the handler's end is left out; the others are shown.
TEST_F(Present, ASurfaceDeletedWhileItWaitsIsLeftOut)
{
    auto other = std::make_unique<Window>();
    ASSERT_TRUE(formtest::PumpUntil([&] { return other->Shown(15, 15) == qRgb(0x80, 0x80, 0x80); }));
    RunTimerOnce([&] {
        other->Fill(0x0000FF); // red
        window.Fill(0x00FF00); // green
        other.reset();
    });
    EXPECT_EQ(window.Shown(15, 15), qRgb(0, 0xFF, 0));
}

// Drawing outside any timer's handler is presented once the queued events are handled.
TEST_F(Present, DrawingOutsideAHandlerIsShownAfterTheQueuedEvents)
{
    window.Fill(0xFF0000); // blue
    EXPECT_EQ(window.Shown(15, 15), qRgb(0x80, 0x80, 0x80));
    ASSERT_TRUE(formtest::PumpUntil([&] { return window.Shown(15, 15) == qRgb(0, 0, 0xFF); }));
}

// A window is painted while the window system maps it, not once it is exposed, which then only
// shows the buffer; each time it is shown.
TEST(FirstPaint, ComesWhileTheWindowIsMapped)
{
    struct Recorder final : formkit::SurfacePainter {
        std::vector<bool> exposedWhenPainted;
        void PaintSurface(formkit::Surface& target, std::span<const QRect> area) override
        {
            exposedWhenPainted.push_back(target.windowHandle()->isExposed());
            target.PaintWithin(formkit::RegionOf(area), [&] {
                target.Canvas()->Brush()->SetColor(0x808080);
                target.Canvas()->FillRect(QRect(0, 0, 60, 40));
            });
        }
    } recorder;
    formkit::Surface surface(nullptr);
    surface.SetPainter(&recorder);
    surface.resize(60, 40);
    const auto shownGrey = [&] {
        const auto* image = dynamic_cast<const QImage*>(surface.backingStore()->paintDevice());
        return surface.windowHandle()->isExposed() && image && image->pixel(15, 15) == qRgb(0x80, 0x80, 0x80);
    };
    for (const std::vector<bool>& expected : {std::vector<bool>{false}, std::vector<bool>{false, false}}) {
        surface.show();
        ASSERT_TRUE(formtest::PumpUntil(shownGrey));
        formtest::Pump(50);
        EXPECT_EQ(recorder.exposedWhenPainted, expected);
        surface.hide();
        ASSERT_TRUE(formtest::PumpUntil([&] { return !surface.windowHandle()->isExposed(); }));
    }
}

// The rectangles invalidated before a paint, overlapping or inside one another, are painted in one
// paint, as the area they cover together; the area is empty once painted.
TEST(InvalidArea, IsPaintedAsTheRectanglesCoverIt)
{
    struct Recorder final : formkit::SurfacePainter {
        std::vector<QRegion> painted;
        void PaintSurface(formkit::Surface& target, std::span<const QRect> area) override
        {
            painted.push_back(formkit::RegionOf(area));
            target.PaintWithin(painted.back(), [&] { target.Canvas()->FillRect(QRect(0, 0, 60, 40)); });
        }
    } recorder;
    formkit::Surface surface(nullptr);
    surface.SetPainter(&recorder);
    surface.resize(60, 40);
    surface.show();
    ASSERT_TRUE(formtest::PumpUntil([&] { return !recorder.painted.empty() && surface.InvalidArea().isEmpty(); }));
    formtest::Pump(50);
    recorder.painted.clear();
    const QRect rects[] = {{0, 0, 20, 20}, {10, 10, 20, 20}, {5, 5, 5, 5}, {50, 30, 20, 20}};
    for (const QRect& rect : rects)
        surface.Invalidate(rect);
    const QRegion expected = QRegion(0, 0, 20, 20) + QRegion(10, 10, 20, 20) + QRegion(50, 30, 10, 10);
    EXPECT_EQ(surface.InvalidArea(), expected);
    ASSERT_TRUE(formtest::PumpUntil([&] { return !recorder.painted.empty(); }));
    formtest::Pump(50);
    ASSERT_EQ(recorder.painted.size(), 1U);
    EXPECT_EQ(recorder.painted.front(), expected);
    EXPECT_TRUE(surface.InvalidArea().isEmpty());
}

// A drawing step on the surface's canvas.
using Draw = std::function<void(TCanvas&)>;

Draw FillOf(const QRect& rect, TColor color)
{
    return [=](TCanvas& canvas) {
        canvas.Brush()->SetStyle(TBrush::bsSolid);
        canvas.Brush()->SetColor(color);
        canvas.FillRect(rect);
    };
}

Draw TextOf(const QString& text, const QPoint& at = QPoint(5, 5),
            const QString& font = QStringLiteral("Times New Roman"))
{
    return [=](TCanvas& canvas) {
        canvas.Font()->SetName(font);
        canvas.Font()->SetHeight(28);
        canvas.Font()->SetColor(clBlack);
        canvas.Brush()->SetStyle(TBrush::bsSolid);
        canvas.Brush()->SetColor(clWhite);
        canvas.TextOut(at.x(), at.y(), text);
    };
}

// Rounds of drawing; the surface presents after each round.
struct Rounds {
    const char* name;
    std::vector<std::vector<Draw>> rounds;
};

void PrintTo(const Rounds& rounds, std::ostream* out)
{
    *out << rounds.name;
}

class Handed : public ::testing::TestWithParam<Rounds> {};

// Before each round the test marks every pixel of the backing store. After it, a pixel that the
// round changed in the buffer must show its new colour. A pixel outside the smallest rectangle
// around the changed ones must still show the mark: it was not handed over.
TEST_P(Handed, OnlyThePixelsThatChanged)
{
    Window window;
    ASSERT_TRUE(formtest::PumpUntil([&] { return window.Shown(15, 15) == qRgb(0x80, 0x80, 0x80); }));
    auto* store = dynamic_cast<QImage*>(window.surface.backingStore()->paintDevice());
    ASSERT_NE(store, nullptr);
    const QRgb mark = qRgb(0xFF, 0, 0xFF);
    const std::vector<std::vector<Draw>>& rounds = GetParam().rounds;
    for (size_t round = 0; round < rounds.size(); ++round) {
        const QImage before = window.surface.BackBuffer().copy();
        store->fill(mark);
        for (const Draw& draw : rounds[round])
            draw(*window.surface.Canvas());
        formtest::Pump(20);
        const QImage after = window.surface.BackBuffer();
        QRect changed;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                if (before.pixel(x, y) != after.pixel(x, y))
                    changed |= QRect(x, y, 1, 1);
        int wrong = 0;
        for (int y = 0; y < after.height(); ++y) {
            for (int x = 0; x < after.width(); ++x) {
                const QRgb shown = store->pixel(x, y) | 0xFF000000;
                if (before.pixel(x, y) != after.pixel(x, y) ? shown != after.pixel(x, y)
                                                            : !changed.contains(x, y) && shown != mark)
                    ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << "round " << round + 1 << ", changed " << changed.x() << "," << changed.y() << " "
                            << changed.width() << "x" << changed.height();
    }
}

const QRect kSpot(10, 10, 20, 10);

INSTANTIATE_TEST_SUITE_P(
    Sequences, Handed,
    ::testing::Values(Rounds{"ChangeThenBack", {{FillOf(kSpot, 0x0000FF)}, {FillOf(kSpot, 0x808080)}}},
                      Rounds{"ChangeAndBackInOneRound", {{FillOf(kSpot, 0x0000FF), FillOf(kSpot, 0x808080)}}},
                      Rounds{"SameAgain", {{FillOf(kSpot, 0x0000FF)}, {FillOf(kSpot, 0x0000FF)}}},
                      Rounds{"NothingNew", {{FillOf(kSpot, 0x808080)}}},
                      Rounds{"WiderOverWhatChanged",
                             {{FillOf(kSpot, 0x0000FF)}, {FillOf(kSpot.adjusted(0, 0, 10, 0), 0x0000FF)}}},
                      Rounds{"SameTextAgain", {{TextOf(QStringLiteral("12"))}, {TextOf(QStringLiteral("12"))}}},
                      Rounds{"OneDigitOfTheText", {{TextOf(QStringLiteral("12"))}, {TextOf(QStringLiteral("13"))}}}),
    [](const ::testing::TestParamInfo<Rounds>& rounds) { return std::string(rounds.param.name); });

// A child control over part of the surface, painting its own pixels into the same backing store.
// A change of the surface's pixels that lies wholly or partly under it must leave the child's
// pixels as the child painted them, and show the surface's new pixels beside it.
struct UnderAChild {
    const char* name;
    QRect fill;
};

void PrintTo(const UnderAChild& under, std::ostream* out)
{
    *out << under.name;
}

class PresentUnderAChild : public ::testing::TestWithParam<UnderAChild> {};

TEST_P(PresentUnderAChild, LeavesTheChildsPixels)
{
    Window window;
    const QRect childPlace(30, 10, 20, 20);
    QWidget child(&window.surface);
    QPalette palette = child.palette();
    palette.setColor(QPalette::Window, QColor(0, 0xFF, 0));
    child.setPalette(palette);
    child.setAutoFillBackground(true);
    child.setGeometry(childPlace);
    child.show();
    const QRgb green = qRgb(0, 0xFF, 0), blue = qRgb(0, 0, 0xFF);
    ASSERT_TRUE(formtest::PumpUntil(
        [&] { return window.Shown(40, 20) == green && window.Shown(5, 5) == qRgb(0x80, 0x80, 0x80); }));

    const QRect fill = GetParam().fill;
    window.GreySurface::Fill(fill, 0xFF0000); // blue
    // The change is shown in one present: once one pixel beside the child shows it, all of it has.
    ASSERT_TRUE(formtest::PumpUntil(
        [&] { return childPlace.contains(fill.topLeft()) || window.Shown(fill.x(), fill.y()) == blue; }));
    formtest::Pump(20);
    int wrong = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const QRgb expected = childPlace.contains(x, y) ? green
                                  : fill.contains(x, y)     ? blue
                                                            : qRgb(0x80, 0x80, 0x80);
            if ((window.Shown(x, y) | 0xFF000000) != expected)
                ++wrong;
        }
    EXPECT_EQ(wrong, 0) << "pixels that are not the child's inside it, the fill's beside it, or grey";
}

INSTANTIATE_TEST_SUITE_P(Places, PresentUnderAChild,
                         ::testing::Values(UnderAChild{"PartlyUnder", QRect(20, 5, 20, 20)},
                                           UnderAChild{"WhollyUnder", QRect(35, 15, 10, 10)},
                                           UnderAChild{"Beside", QRect(5, 5, 20, 20)},
                                           UnderAChild{"AroundIt", QRect(25, 5, 30, 30)}),
                         [](const ::testing::TestParamInfo<UnderAChild>& under) {
                             return std::string(under.param.name);
                         });

// A surface skips a text put again where nothing has written over it since. After each step its
// buffer must hold what a canvas that keeps nothing draws on the same pixels.
class Kept : public ::testing::TestWithParam<Rounds> {};

TEST_P(Kept, BufferIsThatOfAFreshCanvas)
{
    Window window;
    ASSERT_TRUE(formtest::PumpUntil([&] { return window.Shown(15, 15) == qRgb(0x80, 0x80, 0x80); }));
    const std::vector<std::vector<Draw>>& rounds = GetParam().rounds;
    for (size_t round = 0; round < rounds.size(); ++round) {
        for (const Draw& draw : rounds[round]) {
            QImage expected = window.surface.BackBuffer().copy();
            formtest::ImageTarget target(expected);
            TCanvas fresh(&target);
            draw(fresh);
            draw(*window.surface.Canvas());
            EXPECT_EQ(window.surface.BackBuffer(), expected) << "round " << round + 1;
        }
        formtest::Pump(20);
    }
}

const QString k12 = QStringLiteral("12");

INSTANTIATE_TEST_SUITE_P(
    Sequences, Kept,
    ::testing::Values(
        Rounds{"AgainAfterAFillOverIt", {{TextOf(k12)}, {TextOf(k12)}, {FillOf(kSpot, 0x0000FF)}, {TextOf(k12)}}},
        Rounds{"AgainInAnotherFont",
               {{TextOf(k12)}, {TextOf(k12)}, {TextOf(k12, QPoint(5, 5), QStringLiteral("IPAPGothic"))}}},
        Rounds{"ElsewhereThenBack", {{TextOf(k12)}, {TextOf(k12, QPoint(20, 8))}, {TextOf(k12)}}},
        Rounds{"OverItselfInOneRound", {{TextOf(k12), FillOf(kSpot, 0x0000FF), TextOf(k12), TextOf(k12)}}}),
    [](const ::testing::TestParamInfo<Rounds>& rounds) { return std::string(rounds.param.name); });

} // namespace

namespace {

// A surface keeps the cells of its texts while the palette stays. Text in system colours drawn
// once the toolkit has told the widgets of a new application palette takes the new colours, on a
// window of its own and on a child of another widget alike.
class PaletteOfASurface : public ::testing::TestWithParam<bool> {
protected:
    void TearDown() override { QApplication::setPalette(QPalette()); }
};

TEST_P(PaletteOfASurface, SystemColoursFollowIt)
{
    QWidget parent;
    formkit::Surface surface(GetParam() ? &parent : nullptr);
    surface.resize(60, 40);
    parent.resize(80, 60);
    (GetParam() ? &parent : static_cast<QWidget*>(&surface))->show();
    ASSERT_TRUE(formtest::PumpUntil([&] { return surface.BackBuffer().size() == QSize(60, 40); }));
    const auto draw = [](TCanvas& canvas) {
        canvas.Font()->SetName(QStringLiteral("Times New Roman"));
        canvas.Font()->SetHeight(28);
        canvas.Font()->SetColor(clWindowText);
        canvas.Brush()->SetStyle(TBrush::bsSolid);
        canvas.Brush()->SetColor(clBtnFace);
        canvas.TextOut(5, 5, k12);
    };
    const auto setPalette = [](const QColor& button, const QColor& text) {
        QPalette palette;
        palette.setColor(QPalette::Button, button);
        palette.setColor(QPalette::WindowText, text);
        QApplication::setPalette(palette);
    };
    for (const auto& [button, text] : {std::pair<QColor, QColor>(Qt::gray, Qt::black),
                                       {QColor(0x40, 0x80, 0x40), Qt::darkBlue},
                                       {Qt::gray, Qt::black}}) {
        setPalette(button, text);
        ASSERT_TRUE(formtest::PumpUntil([&] { return surface.palette().color(QPalette::Button) == button; }));
        QImage expected = surface.BackBuffer().copy();
        formtest::ImageTarget target(expected);
        TCanvas fresh(&target);
        draw(fresh);
        draw(*surface.Canvas());
        EXPECT_EQ(surface.BackBuffer(), expected) << qPrintable(button.name()) << " " << qPrintable(text.name());
        EXPECT_EQ(surface.BackBuffer().pixel(5, 5), button.rgb()); // the corner of the cell
    }
}

INSTANTIATE_TEST_SUITE_P(Surfaces, PaletteOfASurface, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& child) {
                             return std::string(child.param ? "Child" : "Window");
                         });

} // namespace
