// A sound module built against an older layout: its entry point answers with the version before
// this one, and it has no engine to make, so a loader that did not look at the version would call
// through a null pointer.
#include "SoundEngine.h"

extern "C" const formkit::SoundModule* formkit_sound_module()
{
    static const formkit::SoundModule old{formkit::kSoundModuleVersion - 1, nullptr};
    return &old;
}
