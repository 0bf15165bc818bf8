// SoleInstance.h — a class of which one object at a time is in place, found through Current().
#pragma once

#include <QtGlobal>

namespace formkit {

// The base of a class T of which at most one object lives at a time. T::Current() is that object
// while it lives, and null before and after. The toolkit's state is found this way, and so are the
// stand-ins that tests put in place.
template <class T>
class SoleInstance {
public:
    static T* Current() { return static_cast<T*>(current_); }

    SoleInstance(const SoleInstance&) = delete;
    SoleInstance& operator=(const SoleInstance&) = delete;

protected:
    SoleInstance()
    {
        Q_ASSERT(!current_);
        // Kept as the base: T's part is not made yet, so it is cast only when asked for.
        current_ = this;
    }
    ~SoleInstance() { current_ = nullptr; }

private:
    static inline SoleInstance* current_ = nullptr;
};

} // namespace formkit
