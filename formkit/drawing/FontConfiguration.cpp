#include "FontConfiguration.h"

#include <fontconfig/fontconfig.h>

namespace formkit {

// FcInit sets the configuration every later fontconfig call of the process shares; should it fail,
// the toolkit's own FcInit tries again and reports it as it always would.
FontConfigurationLoad::FontConfigurationLoad() : thread_([] { FcInit(); }) {}

void FontConfigurationLoad::Wait()
{
    if (thread_.joinable())
        thread_.join();
}

FontConfigurationLoad::~FontConfigurationLoad()
{
    Wait();
}

} // namespace formkit
