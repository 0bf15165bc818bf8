// FontConfiguration.h — the font configuration of the process, loaded ahead of the first text.
#pragma once

#include <thread>

namespace formkit {

// Loads the process's font configuration on a thread of its own. Otherwise the first text that
// needs a font waits while fontconfig parses every configuration file and maps its font caches.
// The load begins while the toolkit connects to the display, which never asks for a font. It is
// done by the time the first form is laid out. The toolkit's font database uses this configuration.
class FontConfigurationLoad {
public:
    FontConfigurationLoad();
    // Waits until the configuration is loaded. Call it before anything asks for a font, so that
    // nobody loads a second one alongside.
    void Wait();
    ~FontConfigurationLoad();

    FontConfigurationLoad(const FontConfigurationLoad&) = delete;
    FontConfigurationLoad& operator=(const FontConfigurationLoad&) = delete;

private:
    std::thread thread_;
};

} // namespace formkit
