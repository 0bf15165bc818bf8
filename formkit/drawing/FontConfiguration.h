// FontConfiguration.h — the font configuration of the process, loaded ahead of the first text.
#pragma once

#include <thread>

namespace formkit {

// Loads the process's font configuration on a thread of its own. The first text that needs a font
// otherwise waits while fontconfig parses every configuration file and maps its font caches; begun
// while the toolkit connects to the display, which never asks for a font, that is done by the
// time the first form is laid out. The configuration is the one the toolkit's font database uses.
class FontConfigurationLoad {
public:
    FontConfigurationLoad();
    // Waits until the configuration is loaded; call it before anything asks for a font, so that
    // nobody loads a second one alongside.
    void Wait();
    ~FontConfigurationLoad();

    FontConfigurationLoad(const FontConfigurationLoad&) = delete;
    FontConfigurationLoad& operator=(const FontConfigurationLoad&) = delete;

private:
    std::thread thread_;
};

} // namespace formkit
