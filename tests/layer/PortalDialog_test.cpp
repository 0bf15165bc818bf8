// The file-open dialog against a desktop portal of the test's own (tests/system/fake_portal.py,
// which prints each request and answers it as cancelled) on a private session bus: what the
// portal is asked for each setting of the dialog.
#include "Application.h"
#include "Forms.h"
#include "OpenDialog.h"
#include "Printers.h"

#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kStartMs = 30000;

QJsonArray Filter(const char* description, const char* pattern)
{
    return QJsonArray{QString::fromUtf8(description), QJsonArray{QJsonArray{0, QString::fromUtf8(pattern)}}};
}

class PortalDialog : public ::testing::Test {
protected:
    // One bus and one portal for the program: the toolkit connects to the session bus once.
    static void SetUpTestSuite()
    {
        bus_ = new QProcess;
        bus_->start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(QTest::qWaitFor([] { return bus_->canReadLine(); }, kStartMs)) << "dbus-daemon gave no address";
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_->readLine().trimmed());
        portal_ = new QProcess;
        portal_->setProcessChannelMode(QProcess::MergedChannels);
        portal_->start(QStringLiteral("/usr/bin/python3"),
                       {qEnvironmentVariable("ULVENNA_FAKE_PORTAL"), QStringLiteral("record")});
        ASSERT_TRUE(QTest::qWaitFor([] { return output_.append(portal_->readAll()).contains("ready\n"); }, kStartMs))
            << output_.toStdString();
    }
    static void TearDownTestSuite()
    {
        for (QProcess* process : {portal_, bus_}) {
            process->kill();
            process->waitForFinished();
            delete process;
        }
    }
    void SetUp() override { form_ = std::make_unique<TForm>(Application); }

    // Executes the dialog; the request the portal received, once it has answered it.
    QJsonObject Request(TOpenDialog& dialog)
    {
        output_.clear();
        EXPECT_FALSE(dialog.Execute()) << "the portal cancels";
        EXPECT_TRUE(QTest::qWaitFor([] { return output_.append(portal_->readAll()).contains('\n'); }, kStartMs));
        const QByteArray line = output_.trimmed();
        EXPECT_TRUE(line.startsWith("request ")) << line.toStdString();
        return QJsonDocument::fromJson(line.mid(8)).object();
    }

    static inline QProcess* bus_ = nullptr;
    static inline QProcess* portal_ = nullptr;
    static inline QByteArray output_;
    std::unique_ptr<TForm> form_;
};

TEST_F(PortalDialog, TheTitleIsTheDialogsOwnOrTheToolkitsChoosers)
{
    // The toolkit's chooser, made here only to read the title it gives itself.
    const QString toolkits = QFileDialog().windowTitle();
    ASSERT_FALSE(toolkits.isEmpty());
    const struct {
        QString title;
        QString asked;
    } cases[] = {{QString(), toolkits}, {QStringLiteral("ｻｳﾝﾄﾞを選ぶ"), QStringLiteral("ｻｳﾝﾄﾞを選ぶ")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        TOpenDialog dialog(form_.get());
        dialog.SetTitle(c.title);
        EXPECT_EQ(Request(dialog).value(QStringLiteral("title")).toString(), c.asked);
    }
}

TEST_F(PortalDialog, EveryFilterIsOfferedAndTheIndexedOneChosen)
{
    const QJsonArray wav = Filter("Wav file (*.wav)", "*.wav");
    const QJsonArray all = Filter("All (*.*)", "*.*");
    const struct {
        int index;
        QJsonArray chosen;
    } cases[] = {{1, wav}, {2, all}, {0, wav}, {3, all}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        TOpenDialog dialog(form_.get());
        dialog.SetFilter(QStringLiteral("Wav file (*.wav)|*.wav|All (*.*)|*.*"));
        dialog.SetFilterIndex(c.index);
        const QJsonObject options = Request(dialog).value(QStringLiteral("options")).toObject();
        EXPECT_EQ(options.value(QStringLiteral("filters")).toArray(), (QJsonArray{wav, all}));
        EXPECT_EQ(options.value(QStringLiteral("current_filter")).toArray(), c.chosen);
    }
    // No filter, no filter option.
    TOpenDialog dialog(form_.get());
    const QJsonObject options = Request(dialog).value(QStringLiteral("options")).toObject();
    EXPECT_FALSE(options.contains(QStringLiteral("filters")));
    EXPECT_FALSE(options.contains(QStringLiteral("current_filter")));
}

} // namespace
