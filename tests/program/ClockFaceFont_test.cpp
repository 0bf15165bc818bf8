// The clock face's digits held to the font file: the real clock form, built from its real
// description, shows each digit where the file's metrics and outlines put it in its cell.
#include "Application.h"
#include "ClockTesting.h"
#include "ClockWin.h"
#include "DateTime.h"
#include "FontModel.h"
#include "FormTesting.h"

#include <gtest/gtest.h>

namespace {

using namespace fontmodel;

// The real clock form from its real description, showing the times it is given.
class ClockFaceFont : public FontFileTest {
protected:
    void SetUp() override
    {
        FontFileTest::SetUp();
        formkit::SetLocalClock(&clock_);
        LastSecond = 0;
        Application->CreateForm(Orvane);
        // The test drives every tick itself.
        Orvane->Timer1->SetEnabled(false);
    }
    void TearDown() override
    {
        delete Orvane;
        Orvane = nullptr;
        formkit::SetLocalClock(nullptr);
    }
    QImage FaceAt(const QTime& time)
    {
        const QDateTime reading(QDate(2026, 12, 18), time);
        for (int i = 0; i < 3; ++i)
            clock_.Push(reading);
        if (!Orvane->Widget()->isVisible()) {
            Orvane->Show();
            EXPECT_TRUE(formtest::PumpUntil([this] { return Orvane->Widget()->isVisible(); }));
        }
        Orvane->Timer1Timer(Orvane->Timer1);
        formtest::Pump(20);
        return formtest::Grab(Orvane);
    }

    clocktest::ScriptedClock clock_;
};

TEST_F(ClockFaceFont, DigitsFallWhereTheFontPutsThemInTheirCells)
{
    const CellModel cell = CellFor(Font(), 28);
    const QRgb face = ColorToQColor(clBtnFace).rgb();
    // Every digit in each place it can take: the hour's tens 0 to 2 and ones 0 to 9, the minute's
    // tens 0 to 5 and ones 0 to 9.
    const QTime times[] = {QTime(20, 9),  QTime(21, 18), QTime(22, 27), QTime(23, 36), QTime(4, 45),
                           QTime(15, 54), QTime(6, 3),   QTime(17, 12), QTime(8, 21),  QTime(19, 30)};
    for (const QTime& time : times) {
        SCOPED_TRACE(time.toString(QStringLiteral("hh:mm")).toStdString());
        const QImage shown = FaceAt(time);
        ASSERT_EQ(shown.size(), QSize(100, 42));
        const struct {
            int x;
            QString text;
        } cells[] = {{17, time.toString(QStringLiteral("hh"))}, {59, time.toString(QStringLiteral("mm"))}};
        for (const auto& text : cells) {
            const QList<GlyphModel> glyphs = Layout(Font(), cell, text.text, text.x, 7);
            const QRect area(text.x, 7, WidthOf(glyphs), cell.Height());
            EXPECT_TRUE(InkWhereTheOutlinesAre(shown, area, glyphs, kBlackInk, face)) << text.text.toStdString();
            EXPECT_TRUE(FilledExactly(shown.copy(area), QRect(QPoint(), area.size()),
                                      Layout(Font(), cell, text.text, 0, 0), face, face))
                << text.text.toStdString();
        }
    }
}

} // namespace
