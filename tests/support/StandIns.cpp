/*
 * Holds at most one description source and one dialog answerer, each created by its setter and
 * destroyed once it has nothing left to offer.
 */
#include "StandIns.h"

#include "FormBuilder.h"
#include "OpenDialog.h"

#include <QHash>
#include <memory>

namespace formtest {

namespace {

class Descriptions final : public formkit::DescriptionSource {
public:
    // A class with no entry yields a null QByteArray.
    QByteArray Description(const QString& className) const override { return texts.value(className); }
    QHash<QString, QByteArray> texts;
};

class Answerer final : public formkit::OpenDialogAnswerer {
public:
    explicit Answerer(OpenDialogAnswer answer) : answer_(std::move(answer)) {}
    std::optional<QString> Answer(const QString& initialName) override { return answer_(initialName); }

private:
    OpenDialogAnswer answer_;
};

// In place only while they hold something.
std::unique_ptr<Descriptions> g_descriptions;
std::unique_ptr<Answerer> g_answerer;

} // namespace

void SetFormDescription(const QString& className, const QByteArray& text)
{
    if (text.isEmpty()) {
        if (g_descriptions) {
            g_descriptions->texts.remove(className);
            // With two classes set, clearing one keeps the source; clearing the second destroys
            // it.
            if (g_descriptions->texts.isEmpty())
                g_descriptions.reset();
        }
        return;
    }
    if (!g_descriptions)
        g_descriptions = std::make_unique<Descriptions>();
    // Replaces any earlier text for the class.
    g_descriptions->texts.insert(className, text);
}

void SetOpenDialogAnswerer(OpenDialogAnswer answer)
{
    // Destroyed first, because make_unique would otherwise construct the new answerer while the
    // old one still exists.
    g_answerer.reset();
    if (answer)
        g_answerer = std::make_unique<Answerer>(std::move(answer));
}

} // namespace formtest
