/*
 * Calls event handlers, looks up components among their owner's children and keeps the factories
 * that make components by class name. An event holds either a function or a target with a method,
 * and an exception caught from it goes to one replaceable failure handler, or to the log when none
 * is set. A count for each thread of the FormReading objects alive tells a new component whether a
 * form is being read.
 */
#include "Components.h"

#include "Exception.h"

#include <QHash>

namespace formkit {

static std::function<void(const Exception&)>& EventFailureHandler()
{
    static std::function<void(const Exception&)> handler;
    return handler;
}

void SetEventFailureHandler(std::function<void(const Exception&)> handler)
{
    EventFailureHandler() = std::move(handler);
}

static void ShowEventFailure(const Exception& E)
{
    if (EventFailureHandler())
        EventFailureHandler()(E);
    else
        qCritical("%s", qUtf8Printable(E.Message));
}

} // namespace formkit

TNotifyEvent::TNotifyEvent(QObject* target, const QMetaMethod& method) : target_(target), method_(method)
{
    if (const QMetaObject* owner = method.enclosingMetaObject(); owner && method.isValid()) {
        // static_metacall counts methods from the class that declares them, so the inherited ones
        // come off: method 7 of a class whose offset is 5 is called as 2.
        call_ = owner->d.static_metacall;
        index_ = method.methodIndex() - owner->methodOffset();
    }
}

TNotifyEvent::TNotifyEvent(std::function<void(TObject*)> function) : function_(std::move(function)) {}

TNotifyEvent::operator bool() const
{
    return function_ || (target_ && method_.isValid());
}

bool TNotifyEvent::operator==(const TNotifyEvent& other) const
{
    // Two std::function objects can't be compared, so an event that holds one equals no event, not
    // even its own copy.
    return !function_ && !other.function_ && target_ == other.target_ && method_ == other.method_;
}

void TNotifyEvent::operator()(TObject* Sender) const
{
    try {
        if (function_) {
            function_(Sender);
        } else if (target_ && method_.isValid()) {
            // The handler takes the sender as its one argument; call it through the meta-object
            // so that handlers are plain methods found by name.
            void* argv[] = {nullptr, &Sender};
            // The fallback takes the index over the whole class chain, not the one local to the
            // declaring class.
            if (call_)
                call_(target_.data(), QMetaObject::InvokeMetaMethod, index_, argv);
            else
                QMetaObject::metacall(target_.data(), QMetaObject::InvokeMetaMethod, method_.methodIndex(), argv);
        }
    } catch (const Exception& E) {
        formkit::ShowEventFailure(E);
    } catch (const std::exception& E) {
        formkit::ShowEventFailure(Exception(QString::fromLocal8Bit(E.what())));
    }
}

namespace {

// How many form readings are going on in this thread (a form's creation handler may make another).
thread_local int g_formReadings = 0;

} // namespace

formkit::FormReading::FormReading()
{
    ++g_formReadings;
}

formkit::FormReading::~FormReading()
{
    --g_formReadings;
}

// Whether the component is loading is settled here, so a FormReading must be alive before the
// component is made.
TComponent::TComponent(TComponent* AOwner) : QObject(AOwner), loading_(g_formReadings > 0) {}

TComponent::~TComponent() = default;

TComponent* TComponent::Owner() const
{
    return qobject_cast<TComponent*>(parent());
}

TComponent* TComponent::FindComponent(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    for (QObject* child : children()) {
        if (child->objectName() == name) {
            // A child that has the name but is no component is passed over, and the search goes
            // on.
            if (auto* component = qobject_cast<TComponent*>(child))
                return component;
        }
    }
    return nullptr;
}

QList<TComponent*> TComponent::Components() const
{
    QList<TComponent*> list;
    for (QObject* child : children()) {
        if (auto* component = qobject_cast<TComponent*>(child))
            list.append(component);
    }
    return list;
}

void TComponent::ReadChild(TComponent*) {}

namespace formkit {

static QHash<QString, ComponentFactory>& Registry()
{
    // Made on first use, so classes can register during static initialization, whatever the order
    // of the files.
    static QHash<QString, ComponentFactory> registry;
    return registry;
}

TComponent* CreateComponent(const QString& className, TComponent* owner)
{
    auto it = Registry().constFind(className);
    return it == Registry().constEnd() ? nullptr : (*it)(owner);
}

void RegisterComponentClass(const QString& className, ComponentFactory factory)
{
    // A second registration under the same name replaces the first.
    Registry().insert(className, std::move(factory));
}

} // namespace formkit
