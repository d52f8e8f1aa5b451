// Makes a project folder and runs one processing run over it, with no window: for the check of
// publishing with another program acting at the publish (PublishShim.c, publish-show.sh) and for
// timing runs of many tiny files.
//
//   PublishShowRun make DIR              sources of every kind of output (copies, rewrites, a
//                                        conversion, a resample, an L/R pair)
//   PublishShowRun make-tiny DIR COUNT   COUNT tiny mono WAV files
//   PublishShowRun run DIR               one run over every audio file below DIR (outside its
//                                        output folders); prints the log's decisions and errors
//                                        and the run's time
//
// With TRIMWELL_NAMED_TEMPORARIES=1 every temporary output is a named one, as on file systems
// without unnamed files.

#include "engine/platform/TemporaryOutput.h"
#include "tests/support/ProcessingHarness.h"
#include "tests/support/ProjectFolderFixtures.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace testsupport;

namespace
{
int make (const juce::File& root)
{
    ProjectFolder project (root);
    addEveryKindOfSource (project);
    return 0;
}

int makeTiny (const juce::File& root, int count)
{
    ProjectFolder project (root);
    AudioFileRecipe tiny;
    tiny.seconds = 0.001;

    for (int i = 0; i < count; ++i)
        project.add ("F" + juce::String (i / 100) + "/t" + juce::String (i) + ".wav", tiny);

    return 0;
}

int run (const juce::File& root)
{
    if (std::getenv ("TRIMWELL_NAMED_TEMPORARIES") != nullptr)
        TemporaryOutput::setUnnamedFilesAllowedForTests (false);

    std::vector<juce::File> files;

    for (const auto& relative : listFilesBelow (root))
        if (! relative.startsWith ("twl") && juce::File::createFileWithoutCheckingPath ("/" + relative).hasFileExtension ("wav;aiff;flac"))
            files.push_back (root.getChildFile (relative));

    ScanSettings settings;
    settings.targetSampleRate = 48000;
    settings.joinLRMonoPairs = true;
    settings.detectDupEmpty = false;

    const auto start = std::chrono::steady_clock::now();
    const auto r = runProcessing (root, files, settings, {}, 3600000);
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    int shown = 0;

    for (const auto& line : r.lines)
        if ((line.startsWith ("Processed: ") || line.startsWith ("Error: ")) && ++shown <= 40)
            std::printf ("%s\n", line.toRawUTF8());

    std::printf ("outputs %d, errors %d, files %d, seconds %.3f, output folder %s\n", r.outputsWritten,
                 r.summaryCount ("Errors"), (int) files.size(), seconds, r.outputFolder.getFullPathName().toRawUTF8());
    return r.ended ? 0 : 1;
}
}   // namespace

int main (int argc, char** argv)
{
    const juce::String command = argc > 1 ? argv[1] : "";

    if (argc > 2 && command == "make")
        return make (juce::File (argv[2]));

    if (argc > 3 && command == "make-tiny")
        return makeTiny (juce::File (argv[2]), std::atoi (argv[3]));

    if (argc > 2 && command == "run")
        return run (juce::File (argv[2]));

    std::fprintf (stderr, "usage: PublishShowRun make DIR | make-tiny DIR COUNT | run DIR\n");
    return 2;
}
