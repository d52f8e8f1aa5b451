#pragma once

// What the benchmarks that show the window share, besides BenchSupport.h: X errors taken as the
// application takes them, a scratch folder that holds the window's options file, and the window's
// status line.

#include "mainwindow/DesignLayout.h"
#include "mainwindow/MainComponent.h"
#include "tools/BenchSupport.h"

#include <cstdlib>
#include <dlfcn.h>

namespace bench
{
/** JUCE ignores X errors in an application but leaves Xlib's fatal default in a plain program
    like a benchmark; without a window manager, showing a window asks for a window property whose
    name the server does not know yet. Do as the application does.
*/
inline void ignoreXErrorsLikeTheApplication()
{
    using Handler = int (*) (void*, void*);
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*)
                        { return 0; });
}

/** A new folder of the benchmark's own in the temporary folder (a ScratchFolder), removed with
    everything in it at the end. Its "config" folder is where the window keeps its options
    (XDG_CONFIG_HOME), never the user's own. Ends the program when the folder cannot be made.
*/
class WindowScratch
{
public:
    explicit WindowScratch (const juce::String& name)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory), name), root (folder.path())
    {
        if (! folder.made())
            std::exit (1);

        const auto config = root.getChildFile ("config");
        config.createDirectory();
        setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    }

    WindowScratch (const WindowScratch&) = delete;
    WindowScratch& operator= (const WindowScratch&) = delete;

private:
    ScratchFolder folder;   // before root, which is its path

public:
    const juce::File root;
};

/** The window's status line: the label at its place in the design, or nullptr. */
inline juce::Label* statusLabelOf (MainComponent& main)
{
    for (auto* c : main.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (c); label != nullptr && label->getBounds() == design::statusLabel)
            return label;
    return nullptr;
}
}   // namespace bench
