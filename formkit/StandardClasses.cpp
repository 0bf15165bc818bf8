// The component classes form descriptions may name.
#include "Image.h"
#include "Button.h"
#include "Panel.h"
#include "Label.h"
#include "Menus.h"
#include "Timer.h"

namespace formkit {

// Each class goes in as a template argument, so adding one takes its header above and another call
// here before form descriptions can name it.
void RegisterStandardClasses()
{
    RegisterComponentClass<TImage>();
    RegisterComponentClass<TButton>();
    RegisterComponentClass<TPanel>();
    RegisterComponentClass<TLabel>();
    RegisterComponentClass<TMenuItem>();
    RegisterComponentClass<TPopupMenu>();
    RegisterComponentClass<TTimer>();
}

} // namespace formkit
