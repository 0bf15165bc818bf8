// The start-up routine when one of its steps fails: each of the three forms that cannot be built,
// and the clock's timer that the system does not give. Each gives one error box with the message
// and a full stop, captioned with the title; the clock never shows; the routine returns 0.
#include "About.h"
#include "Application.h"
#include "Ararm.h"
#include "ClockWin.h"
#include "FormBuilder.h"
#include "FormTesting.h"
#include "Forms.h"
#include "Printers.h"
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

bool AnyFormWindowVisible()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && dynamic_cast<formkit::FormWindow*>(widget))
            return true;
    }
    return false;
}

// Notes every window of a form that is shown while it lives, whether or not an event loop runs.
class FormShowings : public QObject {
public:
    FormShowings() { qApp->installEventFilter(this); }
    ~FormShowings() override { qApp->removeEventFilter(this); }
    bool Any() const { return any_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && dynamic_cast<formkit::FormWindow*>(watched))
            any_ = true;
        return false;
    }

private:
    bool any_ = false;
};

// While it lives, the form of the class is built from its stored description with one property
// more at the top, one the form does not have.
class UnknownProperty {
public:
    UnknownProperty(const QString& className, const QString& descriptionPath) : className_(className)
    {
        QFile stored(descriptionPath);
        EXPECT_TRUE(stored.open(QIODevice::ReadOnly)) << descriptionPath.toStdString();
        QByteArray text = stored.readAll();
        const qsizetype firstLineEnd = text.indexOf('\n');
        EXPECT_GT(firstLineEnd, 0) << descriptionPath.toStdString();
        text.insert(firstLineEnd + 1, "  Fnord = 1\n");
        formkit::SetFormDescription(className_, text);
    }
    ~UnknownProperty() { formkit::SetFormDescription(className_, {}); }

private:
    QString className_;
};

// While it lives, every timer a form description makes belongs to a thread with no event loop,
// which the system gives no timer: starting one fails as when the system has none left.
class TimersRefused {
public:
    TimersRefused()
    {
        // Registered first, so that the layer's own registration cannot put the real class back.
        formkit::RegisterStandardClasses();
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

TEST(StartUp, EachFailingStepGivesOneErrorBoxNoClockAndExitCodeZero)
{
    struct Case {
        const char* what;
        // Held while the program starts; dropping it mends the fault.
        std::function<std::shared_ptr<void>()> fault;
        QString box;
        // The forms made before the failure; the failing one's variable is null again.
        QStringList created;
    };
    const auto unknownProperty = [](const char* className, const char* path) {
        return [=] {
            return std::make_shared<UnknownProperty>(QString::fromLatin1(className), QString::fromLatin1(path));
        };
    };
    const Case cases[] = {
        {"the clock's description names a property it does not have",
         unknownProperty("TOrvane", ":/forms/ClockWin.dfm"),
         QStringLiteral("Error reading form Orvane: property Orvane.Fnord does not exist."),
         {}},
        {"the version box's description names a property it does not have",
         unknownProperty("TAboutBox", ":/forms/About.dfm"),
         QStringLiteral("Error reading form AboutBox: property AboutBox.Fnord does not exist."),
         {QStringLiteral("Orvane")}},
        {"the settings dialog's description names a property it does not have",
         unknownProperty("TArarm1", ":/forms/Ararm.dfm"),
         QStringLiteral("Error reading form Ararm1: property Ararm1.Fnord does not exist."),
         {QStringLiteral("Orvane"), QStringLiteral("AboutBox")}},
        // The clock's timer starts as its description is read, before the creation handler runs,
        // so the clock's creation fails with it.
        {"the system gives the clock no timer",
         [] { return std::make_shared<TimersRefused>(); },
         QStringLiteral("ﾀｲﾏｰを取得できません."),
         {}},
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
        EXPECT_FALSE(showings.Any());
        EXPECT_FALSE(AnyFormWindowVisible());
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
