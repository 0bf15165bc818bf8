// Components.h — the base of the component model. A component owns other components by name.
// Its events are bound to handlers. Its class is registered for the form builder.
#pragma once

#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

using TObject = QObject;
class Exception;
class QAccessibleInterface;
class QWidget;

// An event slot of a component. The form builder binds it to a handler method of the form, by name.
// The layer and the tests bind it to a function.
class TNotifyEvent {
public:
    TNotifyEvent() = default;
    TNotifyEvent(QObject* target, const QMetaMethod& method);
    TNotifyEvent(std::function<void(TObject*)> function);

    explicit operator bool() const;
    bool operator==(const TNotifyEvent& other) const;

    // Runs the handler. A failure escaping it is shown in the application's error box, and the
    // caller goes on, as the event loop does.
    void operator()(TObject* Sender) const;

private:
    QPointer<QObject> target_;
    QMetaMethod method_;
    // The handler's class's own call and the handler's index in that class, found once. The
    // public QMetaObject::metacall walks every base class for both, on every event. Measured with
    // callgrind on a tick of the clock (ClockFace_bench's BM_TimerEvent): the call costs 52
    // instructions this way, 253 through metacall and 301 through QMetaMethod::invoke. The tick's
    // handler itself costs about 4,200.
    QMetaObject::Data::StaticMetacallFunction call_ = nullptr;
    int index_ = -1;
    std::function<void(TObject*)> function_;
};
Q_DECLARE_METATYPE(TNotifyEvent)

namespace formkit {
class FormReading;
}

class TComponent : public QObject {
    Q_OBJECT
    // The placement in the form designer. Non-visual components store it. It does nothing at run time.
    Q_PROPERTY(int Left READ DesignLeft WRITE SetDesignLeft)
    Q_PROPERTY(int Top READ DesignTop WRITE SetDesignTop)

public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    TComponent* Owner() const;
    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }

    // The owned component of that name, or null.
    TComponent* FindComponent(const QString& name) const;
    QList<TComponent*> Components() const;

    // The widget that the components owned by this one open their menus and dialogs over.
    // A windowed control gives its own widget; other components give none.
    virtual QWidget* DialogParent() const { return nullptr; }

    // The form builder tells a component about each object stored inside its own block.
    virtual void ReadChild(TComponent* child);
    // Called once the whole form is read and its references are bound.
    virtual void Loaded() {}
    // True while the form builder reads the component, until just before its Loaded. Work that
    // needs all of the stored properties can wait for Loaded, instead of following each property.
    bool Loading() const { return loading_; }

    int DesignLeft() const { return designLeft_; }
    void SetDesignLeft(int value) { designLeft_ = value; }
    int DesignTop() const { return designTop_; }
    void SetDesignTop(int value) { designTop_ = value; }

private:
    friend class formkit::FormReading;

    int designLeft_ = 0;
    int designTop_ = 0;
    bool loading_;
};

namespace formkit {

class ComponentState;

// The form builder holds one while it makes and reads a form's components. Each component made
// meanwhile is loading. Finish ends that for one component, before its Loaded.
class FormReading {
public:
    FormReading();
    ~FormReading();
    FormReading(const FormReading&) = delete;
    FormReading& operator=(const FormReading&) = delete;
    static void Finish(TComponent* component) { component->loading_ = false; }

private:
    ComponentState* state_;
};

using ComponentFactory = std::function<TComponent*(TComponent* owner)>;
// Makes what a screen reader is told of an object of a class. A null result leaves the object to
// the toolkit's own interfaces.
using AccessibleFactory = QAccessibleInterface* (*)(QObject* object);

// Shows a failure that escaped an event handler. The application object installs its error box.
// Without one, the failure goes to the standard error stream.
void SetEventFailureHandler(std::function<void(const Exception&)> handler);

// One class made known to the form builder, to screen readers, or to both. Each class registers
// itself in its own .cpp file, with a constant at namespace scope:
//
//   const formkit::ClassRegistration registration(TButton::staticMetaObject, formkit::Make<TButton>);
//
// The registrations are made before main() runs. The application's toolkit reads them when it
// starts, and keeps the classes while it lives. A static library leaves out objects that nothing
// names. So each library with registrations is linked whole (formkit/CMakeLists.txt).
class ClassRegistration {
public:
    using Make = TComponent* (*)(TComponent* owner);
    // A component class a form description may name, by the name its meta-object gives.
    ClassRegistration(const QMetaObject& metaObject, Make make, AccessibleFactory accessible = nullptr);
    // What a screen reader is told of the objects of a class that no form description names.
    ClassRegistration(const QMetaObject& metaObject, AccessibleFactory accessible);
    ClassRegistration(const ClassRegistration&) = delete;
    ClassRegistration& operator=(const ClassRegistration&) = delete;

    // The toolkit reads the name when it starts. At registration another file's meta-object may
    // not be made yet.
    const char* ClassName() const { return metaObject_->className(); }
    Make MakeFunction() const { return make_; }
    AccessibleFactory Accessible() const { return accessible_; }
    // The registrations in the order they were made.
    static const std::vector<const ClassRegistration*>& All();

private:
    const QMetaObject* metaObject_;
    Make make_;
    AccessibleFactory accessible_;
};

template <class T>
TComponent* Make(TComponent* owner)
{
    return new T(owner);
}

// An accessible factory for a class whose objects a screen reader does not read, whatever their
// base classes' factories would make.
QAccessibleInterface* NoAccessible(QObject* object);

// Makes a component of a class a form description may name. Null when the class is unknown.
TComponent* CreateComponent(const QString& className, TComponent* owner);
// Puts a class in place of the one registered under that name, while the application lives.
void RegisterComponentClass(const QString& className, ComponentFactory factory);

template <class T>
void RegisterComponentClass()
{
    RegisterComponentClass(QString::fromLatin1(T::staticMetaObject.className()), Make<T>);
}

// What a screen reader is told of `object`: the factory of the nearest of its classes that has one.
QAccessibleInterface* CreateAccessible(QObject* object);

} // namespace formkit
