// The component classes form descriptions may name.
#include "BitBtn.h"
#include "Button.h"
#include "CheckBox.h"
#include "Edit.h"
#include "Image.h"
#include "Label.h"
#include "MediaPlayer.h"
#include "Menus.h"
#include "OpenDialog.h"
#include "Panel.h"
#include "Timer.h"
#include "UpDown.h"

namespace formkit {

// Makes thirteen component types known to the form machinery, with one template call for each
// class. The calls pass no arguments and ignore any result, so supporting another class here takes
// its header above and one more line in the list.
void RegisterStandardClasses()
{
    RegisterComponentClass<TImage>();
    RegisterComponentClass<TButton>();
    RegisterComponentClass<TPanel>();
    RegisterComponentClass<TLabel>();
    RegisterComponentClass<TMenuItem>();
    RegisterComponentClass<TPopupMenu>();
    RegisterComponentClass<TTimer>();
    RegisterComponentClass<TCheckBox>();
    RegisterComponentClass<TEdit>();
    RegisterComponentClass<TMediaPlayer>();
    RegisterComponentClass<TOpenDialog>();
    RegisterComponentClass<TUpDown>();
    RegisterComponentClass<TBitBtn>();
}

} // namespace formkit
