#pragma once

// The screenshots the window's tests keep in the build folder, for a person to look at.
//
// Several runs of the same tests may share that folder (runs side by side on a loaded machine).
// So every picture is written aside under a name of its own and renamed into place: the folder
// never holds a half-written file, and a test judges only the picture it took itself, never the
// file of that name, which another run may have replaced meanwhile.

#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/support/TestSupport.h"

namespace testsupport
{
inline juce::File artefactFile (const juce::String& fileName)
{
    return juce::File (juce::String (TRIMWELL_GUI_ARTEFACT_DIR)).getChildFile (fileName);
}

/** Keeps the picture as a PNG under that file name; false when it could not be written. */
inline bool saveArtefact (const juce::Image& image, const juce::String& fileName)
{
    juce::TemporaryFile aside (artefactFile (fileName));
    {
        juce::FileOutputStream out (aside.getFile());
        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return aside.overwriteTargetFileWithTemporary();
}

/** Runs a command that writes a PNG to the path appended to it (ImageMagick's import), reads the
    picture from this run's own file and keeps it under that file name. Returns the picture, or an
    invalid image when the command failed.
*/
inline juce::Image importArtefact (const juce::String& command, const juce::String& fileName)
{
    juce::TemporaryFile aside (artefactFile (fileName));
    if (runCommand (command + " '" + aside.getFile().getFullPathName() + "' >/dev/null 2>&1") != 0)
        return {};
    auto image = juce::ImageFileFormat::loadFrom (aside.getFile());
    if (image.isValid())
        aside.overwriteTargetFileWithTemporary();
    return image;
}
}   // namespace testsupport
