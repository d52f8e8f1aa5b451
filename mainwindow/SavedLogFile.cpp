#include "mainwindow/SavedLogFile.h"

#include "engine/LiteralPaths.h"
#include "engine/platform/DescriptorOutputStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

juce::String savedLogText (const std::vector<TerminalLine>& lines)
{
    // One buffer of the exact size, filled once: appending to a juce::String copies it whole at
    // every step, which made saving a long view take seconds. The spare byte keeps the last write
    // from growing the buffer.
    size_t bytes = lines.size();
    for (auto& line : lines)
        for (auto& run : line)
            bytes += run.text.getNumBytesAsUTF8();

    juce::MemoryOutputStream text (bytes + 1);
    for (auto& line : lines)
    {
        for (auto& run : line)
            text.write (run.text.toRawUTF8(), run.text.getNumBytesAsUTF8());
        text.writeByte ('\n');
    }

    // toUTF8 keeps every byte; toString would take a leading byte-order mark for an encoding mark.
    return text.toUTF8();
}

juce::File proposedSavedLogFile (const juce::File& targetFolder, juce::Time now)
{
    auto folder = targetFolder;
    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    return childFileLiterally (folder, "trimwell log " + now.formatted ("%Y-%m-%d %H.%M.%S") + ".txt");
}

juce::File savedLogFileFor (const juce::File& chosen)
{
    // Any dot in the name counts as an extension, a trailing one too: such a name is the user's.
    if (chosen.getFileExtension().isNotEmpty())
        return chosen;

    // The name the user typed is a name, even one that begins with "~".
    return siblingFileLiterally (chosen, chosen.getFileName() + ".txt");
}

namespace
{
/** A closed descriptor, whatever happens on the way out. */
struct Descriptor
{
    explicit Descriptor (int fdIn)
        : fd (fdIn) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    /** Closes now and tells whether the close reported an error (a delayed write error shows here). */
    bool close()
    {
        const auto ok = ::close (fd) == 0;
        fd = -1;
        return ok;
    }

    int fd;
};
}   // namespace

bool writeLogTextFile (const juce::File& target, const juce::String& text)
{
    const auto name = target.getFileName();
    if (name.isEmpty() || name == "." || name == "..")
        return false;

    // Everything happens in the descriptor of the folder the user chose, held from here on: the
    // temporary file, the write and the rename all land in that folder, whatever its path comes to
    // name meanwhile.
    Descriptor folder (::open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0)
        return false;

    // Replacing a folder would remove it when empty; it is never what the user meant.
    struct stat existing
    {
    };
    if (::fstatat (folder.fd, name.toRawUTF8(), &existing, 0) == 0 && S_ISDIR (existing.st_mode))
        return false;

    // A short hidden name of its own, so that a target name near the system's limit still fits.
    juce::String temporaryName;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        temporaryName = ".trimwell-log-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".tmp";
        fd = ::openat (folder.fd, temporaryName.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return false;

    DescriptorOutputStream temporary (fd);

    // The text is made whole first: one write, then on the disk before it takes the name.
    juce::MemoryOutputStream bytes;
    bool ok = bytes.writeText (text, false, false, "\r\n") && temporary.write (bytes.getData(), bytes.getDataSize());
    temporary.flush();
    ok = temporary.close() && temporary.getStatus().wasOk() && ok;

    // The user has confirmed that an existing file of this name is to be replaced: renameat swaps
    // it in one step, so the folder never holds a half-written log or none at all.
    ok = ok && ::renameat (folder.fd, temporaryName.toRawUTF8(), folder.fd, name.toRawUTF8()) == 0;

    if (! ok)
    {
        ::unlinkat (folder.fd, temporaryName.toRawUTF8(), 0);
        return false;
    }

    // The new name is on disk too (a failure here leaves a saved file whose entry may still be
    // cached: the text itself is written).
    ::fsync (folder.fd);
    return true;
}
