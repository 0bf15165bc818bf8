/*
 * Calls event handlers, finds owned components by name, and makes components and screen reader
 * interfaces from class names. Registrations gather in one list; the ComponentState constructor
 * copies them into its tables, and the lookups here read those tables, not the list. With no
 * current state the lookups return null and RegisterComponentClass does nothing. An Exception or
 * std::exception leaving an event handler stops at the event call, which reports it.
 */
#include "Components.h"

#include "ComponentState.h"
#include "Exception.h"

#include <QHash>
#include <vector>

namespace formkit {

// The handler is kept in the current state, so one set while there is none is dropped.
void SetEventFailureHandler(std::function<void(const Exception&)> handler)
{
    if (ComponentState* state = ComponentState::Current())
        state->eventFailure = std::move(handler);
}

static void ShowEventFailure(const Exception& E)
{
    const ComponentState* state = ComponentState::Current();
    if (state && state->eventFailure)
        state->eventFailure(E);
    else
        qCritical("%s", qUtf8Printable(E.Message));
}

} // namespace formkit

TNotifyEvent::TNotifyEvent(QObject* target, const QMetaMethod& method) : target_(target), method_(method)
{
    if (const QMetaObject* owner = method.enclosingMetaObject(); owner && method.isValid()) {
        // Read from QMetaObject's data, past its public calls: the gain is in call_'s comment.
        call_ = owner->d.static_metacall;
        // static_metacall counts methods from the start of their own class, methodIndex() from the
        // root class: with an offset of 5, method 7 becomes 2.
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
    // An event holding a function equals nothing, not even itself, because std::function offers no
    // such comparison.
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
            // Both calls read argv in Qt's layout: slot 0 for the return value, null as it is
            // discarded, then the argument's address.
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

// A count, not a flag, lets readings nest: an inner one takes it from 1 to 2 and back, and the
// outer still counts.
formkit::FormReading::FormReading() : state_(ComponentState::Current())
{
    if (state_)
        ++state_->formReadings;
}

formkit::FormReading::~FormReading()
{
    if (state_)
        --state_->formReadings;
}

static bool FormBeingRead()
{
    const formkit::ComponentState* state = formkit::ComponentState::Current();
    return state && state->formReadings > 0;
}

// The count is read once, here, so a component made by code that runs during a reading also starts
// as loading.
TComponent::TComponent(TComponent* AOwner) : QObject(AOwner), loading_(FormBeingRead()) {}

TComponent::~TComponent() = default;

TComponent* TComponent::Owner() const
{
    return qobject_cast<TComponent*>(parent());
}

TComponent* TComponent::FindComponent(const QString& name) const
{
    // Unnamed children have an empty objectName, so an empty name would otherwise match the first
    // of them.
    if (name.isEmpty())
        return nullptr;
    for (QObject* child : children()) {
        if (child->objectName() == name) {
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

namespace {

// The registrations in the order they were made. Each registration runs while its own file is
// initialized. Such code may touch no variable of another file at namespace scope. So the list is
// this function's own static, made at the first registration.
std::vector<const ClassRegistration*>& Registrations()
{
    static std::vector<const ClassRegistration*> registrations;
    return registrations;
}

} // namespace

ClassRegistration::ClassRegistration(const QMetaObject& metaObject, Make make, AccessibleFactory accessible)
    : metaObject_(&metaObject), make_(make), accessible_(accessible)
{
    // The list keeps this object's address and never drops it, so the registration must outlive
    // every use of the list.
    Registrations().push_back(this);
}

ClassRegistration::ClassRegistration(const QMetaObject& metaObject, AccessibleFactory accessible)
    : metaObject_(&metaObject), make_(nullptr), accessible_(accessible)
{
    Registrations().push_back(this);
}

const std::vector<const ClassRegistration*>& ClassRegistration::All()
{
    return Registrations();
}

// Registered for a class, this ends the search in CreateAccessible there with null, so no base
// class's factory is used.
QAccessibleInterface* NoAccessible(QObject*)
{
    return nullptr;
}

TComponent* CreateComponent(const QString& className, TComponent* owner)
{
    const ComponentState* state = ComponentState::Current();
    if (!state)
        return nullptr;
    auto it = state->components.constFind(className);
    return it == state->components.constEnd() ? nullptr : (*it)(owner);
}

void RegisterComponentClass(const QString& className, ComponentFactory factory)
{
    if (ComponentState* state = ComponentState::Current())
        state->components.insert(className, std::move(factory));
}

QAccessibleInterface* CreateAccessible(QObject* object)
{
    const ComponentState* state = ComponentState::Current();
    if (!state)
        return nullptr;
    const ComponentState& registry = *state;
    // Goes from the object's own class towards the root, so the nearest registered class decides.
    for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass()) {
        const char* name = meta->className();
        const auto it = registry.accessibles.constFind(QByteArray::fromRawData(name, qstrlen(name)));
        if (it != registry.accessibles.constEnd())
            return (*it)(object);
    }
    return nullptr;
}

} // namespace formkit
