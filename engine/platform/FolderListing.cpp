/*
 * Lists folders and describes names through the system's own calls. readFolderNames walks a folder
 * with opendir and readdir, skipping "." and "..", and listFolder classifies each name with
 * fileKindAt, keeping an errno for each entry and one for the whole folder. utf8SequenceAt is the
 * single UTF-8 check: isValidUtf8 accepts only bytes it fully consumes, and nameFromBytes keeps
 * what it accepts and writes every other byte as "\xNN" before escapeControlCharacters runs.
 */
#include "engine/platform/FolderListing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

namespace
{
// The length of the UTF-8 sequence that starts at bytes[i], or 0 when none does (overlong forms,
// surrogates and values past U+10FFFF are not UTF-8).
size_t utf8SequenceAt (const std::string& bytes, size_t i)
{
    const auto byte = [&] (size_t k)
    { return (unsigned char) bytes[k]; };
    const auto lead = byte (i);

    if (lead < 0x80)
        return 1;

    size_t length = 0;

    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4;
    else
        return 0;

    // A sequence cut short by the end of the string is rejected, so the loop below never indexes
    // past the last byte.
    if (i + length > bytes.size())
        return 0;

    // The second byte's range rules out overlong forms, surrogates and values past U+10FFFF.
    const unsigned lowest = (lead == 0xe0) ? 0xa0 : (lead == 0xf0 ? 0x90 : 0x80);
    // Example: E0 80 80 fails because 0x80 is below 0xa0 (an overlong form), and ED A0 80 fails
    // because 0xa0 is above 0x9f (a surrogate).
    const unsigned highest = (lead == 0xed) ? 0x9f : (lead == 0xf4 ? 0x8f : 0xbf);

    if (byte (i + 1) < lowest || byte (i + 1) > highest)
        return 0;

    for (size_t k = 2; k < length; ++k)
        if ((byte (i + k) & 0xc0) != 0x80)
            return 0;

    return length;
}
}   // namespace

FileKind fileKindAt (const std::string& path, int* errorCode)
{
    struct stat info
    {
    };

    // stat follows links, so a link to a folder reads as a folder, and a dangling link fails with
    // ENOENT.
    if (::stat (path.c_str(), &info) != 0)
    {
        // A dangling link, or an entry removed meanwhile, is simply not there.
        if (errno == ENOENT)
            return FileKind::missing;

        if (errorCode != nullptr)
            *errorCode = errno;

        return FileKind::unreadable;
    }

    if (S_ISREG (info.st_mode))
        return FileKind::regularFile;

    if (S_ISDIR (info.st_mode))
        return FileKind::folder;

    if (S_ISFIFO (info.st_mode))
        return FileKind::pipe;

    if (S_ISSOCK (info.st_mode))
        return FileKind::socket;

    // Every remaining mode, including character and block devices, is reported as a device.
    return FileKind::device;
}

bool isRegularFileAt (const juce::File& file)
{
    return fileKindAt (file.getFullPathName().toStdString()) == FileKind::regularFile;
}

int readFolderNames (const std::string& folderPath, const std::function<bool()>& keepGoing,
                     const std::function<void (const std::string& name)>& take)
{
    DIR* dir = ::opendir (folderPath.c_str());

    if (dir == nullptr)
        return errno;

    int error = 0;

    while (keepGoing == nullptr || keepGoing())
    {
        // readdir returns null both at the end and on an error; only errno, cleared first, tells
        // the two apart.
        errno = 0;
        const auto* entry = ::readdir (dir);

        if (entry == nullptr)
        {
            error = errno;   // 0 at the end of the folder
            break;
        }

        const std::string name (entry->d_name);

        if (name != "." && name != "..")
            take (name);
    }

    ::closedir (dir);
    // A stop requested by keepGoing leaves error at 0, the same as a full read.
    return error;
}

FolderListing listFolder (const juce::File& folder)
{
    FolderListing listing;
    const auto path = folder.getFullPathName().toStdString();

    listing.error = readFolderNames (
        path, []
        { return ! juce::Thread::currentThreadShouldExit(); },
        [&] (const std::string& name)
        {
            FolderEntry item;
            item.name = name;
            // The raw bytes are joined into the path, so names that are not valid UTF-8 are still
            // looked up correctly.
            item.kind = fileKindAt (path + "/" + name, &item.error);
            listing.entries.push_back (std::move (item));
        });

    return listing;
}

bool isValidUtf8 (const std::string& bytes)
{
    for (size_t i = 0; i < bytes.size();)
    {
        const auto n = utf8SequenceAt (bytes, i);

        if (n == 0)
            return false;

        i += n;
    }

    return true;
}

juce::String nameFromBytes (const std::string& name)
{
    std::string shown;

    for (size_t i = 0; i < name.size();)
    {
        if (const auto n = utf8SequenceAt (name, i); n > 0)
        {
            shown.append (name, i, n);
            i += n;
        }
        else
        {
            static const char* const hex = "0123456789ABCDEF";
            // Example: a lone 0xFF byte becomes "\xFF", since 0xFF >> 4 and 0xFF & 15 both index
            // 'F'.
            const auto b = (unsigned char) name[i++];
            shown += "\\x";
            shown += hex[b >> 4];
            shown += hex[b & 15];
        }
    }

    // After the pass above the bytes are valid UTF-8, so fromUTF8 keeps all of them. The "\xNN"
    // text is plain ASCII and is not escaped again.
    return escapeControlCharacters (juce::String::fromUTF8 (shown.c_str(), (int) shown.size()));
}

juce::String escapeControlCharacters (const juce::String& text)
{
    const auto needsEscape = [] (juce::juce_wchar c)
    { return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029; };

    bool any = false;

    // This first pass stops at the first character that needs escaping, so text with nothing to
    // escape is never rebuilt.
    for (auto p = text.getCharPointer(); ! p.isEmpty() && ! any;)
        any = needsEscape (p.getAndAdvance());

    // Most names have nothing to escape: they are returned as they are.
    if (! any)
        return text;

    juce::String shown;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (! needsEscape (c))
            shown << juce::String::charToString (c);
        else if (c == '\n')
            shown << "\\n";
        else if (c == '\r')
            shown << "\\r";
        else if (c == '\t')
            shown << "\\t";
        else if (c < 0x100)
            shown << "\\x" << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
        else
            shown << "\\u" << juce::String::toHexString ((int) c).toUpperCase();
    }

    return shown;
}
