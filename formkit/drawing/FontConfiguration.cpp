#include "FontConfiguration.h"

#include <fontconfig/fontconfig.h>
#include <system_error>

namespace formkit {

// FcInit sets the configuration every later fontconfig call of the process shares; should it fail,
// the toolkit's own FcInit tries again and reports it as it always would. So does it when no thread
// can be started: the clock then starts as it did before, only later.
FontConfigurationLoad::FontConfigurationLoad()
{
    try {
        thread_ = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
    }
}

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
