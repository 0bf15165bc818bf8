// The start-up routine when one of its steps fails: each of the three forms that cannot be built,
// and the clock's timer that the system does not give. Each gives one error box with the message
// and a full stop, captioned with the title; the clock never shows; the routine returns 0. A form's
// creation handler that raises gives the same box, but the form is made and start-up goes on.
#include "About.h"
#include "Application.h"
#include "Ararm.h"
#include "ClockWin.h"
#include "FormBuilder.h"
#include "FormTesting.h"
#include "Forms.h"
#include "Printers.h"
#include "StandIns.h"
#include "Timer.h"
#include "Ulvenna.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The forms whose windows are visible, by name.
QStringList VisibleForms()
{
    QStringList visible;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = dynamic_cast<formkit::FormWindow*>(widget); window && window->isVisible())
            visible << window->Form()->Name();
    }
    return visible;
}

// Notes every window of a form that is shown while it lives, by the form's name, whether or not an
// event loop runs. Once the clock shows, the user chooses its exit command.
class FormShowings : public QObject {
public:
    FormShowings() { qApp->installEventFilter(this); }
    ~FormShowings() override { qApp->removeEventFilter(this); }
    QStringList Shown() const { return shown_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = dynamic_cast<formkit::FormWindow*>(watched);
        if (event->type() != QEvent::Show || !window)
            return false;
        shown_ << window->Form()->Name();
        if (window->Form() == Orvane)
            QMetaObject::invokeMethod(
                qApp, [] { Orvane->Exit1Click(Orvane); }, Qt::QueuedConnection);
        return false;
    }

private:
    QStringList shown_;
};

// While it lives, the form of the class is built from its stored description with one property
// line more at the top.
class ExtraProperty {
public:
    ExtraProperty(const QString& className, const QString& descriptionPath, const QByteArray& line)
        : className_(className)
    {
        QFile stored(descriptionPath);
        EXPECT_TRUE(stored.open(QIODevice::ReadOnly)) << descriptionPath.toStdString();
        QByteArray text = stored.readAll();
        const qsizetype firstLineEnd = text.indexOf('\n');
        EXPECT_GT(firstLineEnd, 0) << descriptionPath.toStdString();
        text.insert(firstLineEnd + 1, "  " + line + "\n");
        formtest::SetFormDescription(className_, text);
    }
    ~ExtraProperty() { formtest::SetFormDescription(className_, {}); }

private:
    QString className_;
};

// While it lives, every timer a form description makes belongs to a thread with no event loop,
// which the system gives no timer: starting one fails as when the system has none left.
class TimersRefused {
public:
    TimersRefused()
    {
        formkit::RegisterComponentClass(QStringLiteral("TTimer"), [this](TComponent*) -> TComponent* {
            auto timer = std::make_unique<TTimer>(nullptr);
            timer->moveToThread(&noEventLoop_);
            timers_.push_back(std::move(timer));
            return timers_.back().get();
        });
    }
    ~TimersRefused() { formkit::RegisterComponentClass<TTimer>(); }

private:
    QThread noEventLoop_; // never started
    std::vector<std::unique_ptr<TTimer>> timers_;
};

// The forms start-up left behind, by the names of their variables.
QStringList CreatedForms()
{
    QStringList created;
    if (Orvane)
        created << QStringLiteral("Orvane");
    if (AboutBox)
        created << QStringLiteral("AboutBox");
    if (Ararm1)
        created << QStringLiteral("Ararm1");
    return created;
}

void DestroyForms()
{
    delete Ararm1;
    Ararm1 = nullptr;
    delete AboutBox;
    AboutBox = nullptr;
    delete Orvane;
    Orvane = nullptr;
}

TEST(StartUp, EachFailingStepGivesOneErrorBoxAndExitCodeZero)
{
    struct Case {
        const char* what;
        // Held while the program starts; dropping it mends the fault.
        std::function<std::shared_ptr<void>()> fault;
        QString box;
        // The forms made; after a failure that stops start-up, those made before it, and the
        // failing one's variable is null again.
        QStringList created;
        // The forms shown: the clock, once start-up has gone on to the event loop.
        QStringList shown;
    };
    const auto extraProperty = [](const char* className, const char* path, const char* line) {
        return [=] {
            return std::make_shared<ExtraProperty>(QString::fromLatin1(className), QString::fromLatin1(path),
                                                   QByteArray(line));
        };
    };
    const auto unknownProperty
        = [=](const char* className, const char* path) { return extraProperty(className, path, "Fnord = 1"); };
    const QStringList all = {QStringLiteral("Orvane"), QStringLiteral("AboutBox"), QStringLiteral("Ararm1")};
    const Case cases[] = {
        {"the clock's description names a property it does not have",
         unknownProperty("TOrvane", ":/forms/ClockWin.dfm"),
         QStringLiteral("Error reading form Orvane: property Orvane.Fnord does not exist."),
         {},
         {}},
        {"the version box's description names a property it does not have",
         unknownProperty("TAboutBox", ":/forms/About.dfm"),
         QStringLiteral("Error reading form AboutBox: property AboutBox.Fnord does not exist."),
         {QStringLiteral("Orvane")},
         {}},
        {"the settings dialog's description names a property it does not have",
         unknownProperty("TArarm1", ":/forms/Ararm.dfm"),
         QStringLiteral("Error reading form Ararm1: property Ararm1.Fnord does not exist."),
         {QStringLiteral("Orvane"), QStringLiteral("AboutBox")},
         {}},
        // The clock's timer starts as its description is read, before the creation handler runs,
        // so the clock's creation fails with it.
        {"the system gives the clock no timer",
         [] { return std::make_shared<TimersRefused>(); },
         QStringLiteral("ﾀｲﾏｰを取得できません."),
         {},
         {}},
        // Last: the clock's exit command ends the application for good. The stop button's
        // handler, bound as the settings dialog's creation handler, stops a media player that
        // has nothing open.
        {"the settings dialog's creation handler raises",
         extraProperty("TArarm1", ":/forms/Ararm.dfm", "OnCreate = HourStopBtn1Click"),
         QStringLiteral("MCI ﾃﾞﾊﾞｲｽがありません."),
         all,
         {QStringLiteral("Orvane")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int exitCode = -1;
        formtest::ErrorBoxWatcher boxes;
        FormShowings showings;
        {
            const std::shared_ptr<void> fault = c.fault();
            exitCode = ProgramMain();
        }
        formtest::Pump(100);

        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(boxes.Texts(), QStringList{c.box});
        EXPECT_EQ(boxes.Captions(), QStringList{QStringLiteral("Ulvenna")});
        EXPECT_TRUE(boxes.AllCritical());
        EXPECT_EQ(CreatedForms(), c.created);
        EXPECT_EQ(showings.Shown(), c.shown);
        EXPECT_EQ(VisibleForms(), c.shown);
        DestroyForms();
    }
}

TEST(StartUp, ErrorTextGetsOneFullStop)
{
    EXPECT_EQ(TApplication::ErrorText(Exception(QStringLiteral("ﾀｲﾏｰを取得できません"))),
              QStringLiteral("ﾀｲﾏｰを取得できません."));
    EXPECT_EQ(TApplication::ErrorText(Exception(QStringLiteral("Format not recognised."))),
              QStringLiteral("Format not recognised."));
    EXPECT_EQ(TApplication::ErrorText(Exception(QString())), QStringLiteral("."));
}

// What the program sets for the toolkit's start only is gone again, so that programs started from
// it do not inherit it; what the user had set stays. /proc keeps the environment the test began with.
TEST(StartUp, ToolkitStartSettingsAreNotLeftForOtherPrograms)
{
    QFile file(QStringLiteral("/proc/self/environ"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> initial = file.readAll().split('\0');
    for (const char* name : {"QT_XCB_NO_MITSHM", "QT_NO_GLIB"}) {
        const QByteArray prefix = QByteArray(name) + '=';
        const bool userSet = std::any_of(initial.begin(), initial.end(),
                                         [&](const QByteArray& entry) { return entry.startsWith(prefix); });
        EXPECT_EQ(qEnvironmentVariableIsSet(name), userSet) << name;
    }
}

} // namespace
