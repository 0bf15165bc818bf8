// The component classes form descriptions may name.
#include "Image.h"
#include "Button.h"
#include "Panel.h"
#include "Label.h"
#include "Menus.h"
#include "Timer.h"
#include "CheckBox.h"
#include "Edit.h"
#include "MediaPlayer.h"
#include "OpenDialog.h"
#include "UpDown.h"
#include "BitBtn.h"

namespace formkit {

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
