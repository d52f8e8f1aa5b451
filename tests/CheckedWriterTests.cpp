/*
 * Tests a writer and a file copy that both publish their output at the target name only after
 * every check passes, leaving the folder exactly as before otherwise. CheckedWriter is used in a
 * fixed order: createCheckedWriter opens a temporary in the target's folder, the caller writes
 * blocks through w.writer and counts them in w.samplesWritten, then commitCheckedWriter decides
 * whether to publish. writeBufferToFile and copyFileSafely wrap whole jobs. folderSnapshot
 * compares folders before and after, runInChild applies a file-size limit to simulate a full disk,
 * and runOnThread with signalThreadShouldExit simulates a cancel.
 */
#include "engine/CheckedWriter.h"

#include "tests/support/PublishingFixtures.h"
#include "tests/support/SignalFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>

namespace
{
using testsupport::folderSnapshot;
using testsupport::ScratchFolder;

// Wraps makeNoise with 0.9f and a seed of 3 unless another is given.
juce::AudioBuffer<float> noise (int channels, int length, juce::uint32 seed = 3)
{
    return testsupport::makeNoise (channels, length, 0.9f, seed);
}

/** The samples read back equal those written, to the output's quantisation step (float: exactly). */
void expectSameSamples (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected, int bits)
{
    ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());
    // One step is 2^(1-bits), a single quantisation level for samples in -1..1: 16 bits gives
    // 2^-15 ≈ 3.05e-5, 8 bits gives 0.0078125. The 1.5-step tolerance allows for rounding. At 32
    // bits the step is 0, so float samples must match exactly.
    const float step = bits >= 32 ? 0.0f : (float) std::ldexp (1.0, 1 - bits);

    for (int c = 0; c < expected.getNumChannels(); ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_NEAR (actual.getSample (c, i), expected.getSample (c, i), 1.5f * step) << "channel " << c << " sample " << i;
}

/** Flips one byte of a file in place. */
bool flipByte (const juce::File& file, juce::int64 offset)
{
    // POSIX open with pread and pwrite changes one byte in place, without truncating or rewriting
    // the rest of the file.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR);

    if (fd < 0)
        return false;

    unsigned char byte = 0;
    // If the read fails, ok stays false and the short-circuit on the next line skips the write.
    bool ok = ::pread (fd, &byte, 1, (off_t) offset) == 1;
    // XOR with a non-zero mask always gives a byte that differs from the one read.
    byte ^= 0x5a;
    ok = ok && ::pwrite (fd, &byte, 1, (off_t) offset) == 1;
    ::close (fd);
    return ok;
}
}   // namespace

//==============================================================================
TEST (CheckedWriter, WritesEveryContainerAndBitDepthItTakes)
{
    struct Case
    {
        const char* extension;
        int bits;
    };

    // Covers the alias extensions .wave and .aif as well as the usual ones. 32 bits appears only
    // for .wav, where it reads back as float.
    for (const auto& c : { Case { ".wav", 16 }, Case { ".wav", 24 }, Case { ".wav", 32 }, Case { ".wave", 8 },
                           Case { ".aiff", 16 }, Case { ".aif", 24 }, Case { ".aiff", 8 },
                           Case { ".flac", 16 }, Case { ".flac", 24 } })
    {
        SCOPED_TRACE (juce::String (c.extension) + " " + juce::String (c.bits));
        ScratchFolder scratch;
        const auto target = scratch / (juce::String ("out") + c.extension);
        // 10000 samples: several blocks of 4096 and a short last one.
        const auto buffer = noise (2, 10000);

        // 10000 frames is two full 4096-frame blocks and a last block of 1808.
        ASSERT_TRUE (writeBufferToFile (target, c.extension, buffer, 44100, c.bits, {}));

        const auto back = testsupport::readBackAudio (target);
        expectSameSamples (back.samples, buffer, c.bits);
        EXPECT_EQ (back.sampleRate, 44100.0);
        EXPECT_EQ (back.bitsPerSample, c.bits);
        // Only the 32-bit case is expected to come back as floating point.
        EXPECT_EQ (back.isFloat, c.bits == 32);
        // Exactly one entry in the folder means the temporary was renamed or removed and nothing
        // else was left.
        EXPECT_EQ (scratch.path().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

TEST (CheckedWriter, NeverReplacesWhatStandsAtTheTarget)
{
    // A file, a dangling link or a folder at the name: the finished output does not take it, the
    // reason says why, and nothing else is left.
    ScratchFolder scratch;
    ASSERT_TRUE ((scratch / "file.wav").replaceWithText ("older file"));
    // The link points at a name that never exists, so it is dangling. It still occupies the name
    // and must be refused like a file.
    ASSERT_EQ (::symlink ((scratch / "nowhere").getFullPathName().toRawUTF8(), (scratch / "link.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE ((scratch / "folder.wav").createDirectory().wasOk());
    const auto before = folderSnapshot (scratch.path());
    const auto buffer = noise (1, 5000);

    for (const auto& [name, reason] : { std::pair { "file.wav", "a file of that name already exists" },
                                        std::pair { "link.wav", "a file of that name already exists" },
                                        std::pair { "folder.wav", "a folder of that name already exists" } })
    {
        SCOPED_TRACE (name);
        juce::String why;
        // The optional last argument receives the refusal reason, which is compared word for word
        // below.
        EXPECT_FALSE (writeBufferToFile (scratch / name, ".wav", buffer, 48000, 16, {}, &why));
        EXPECT_EQ (why, reason);
        EXPECT_EQ (folderSnapshot (scratch.path()), before);
    }

    // The link was never followed: nothing was created at its missing target.
    EXPECT_FALSE ((scratch / "nowhere").exists());
    // Control: the same buffer and settings are accepted at a free name, so each refusal above
    // came from the occupied name.
    ASSERT_TRUE (writeBufferToFile (scratch / "free.wav", ".wav", buffer, 48000, 16, {}));
    expectSameSamples (testsupport::readBackAudio (scratch / "free.wav").samples, buffer, 16);
}

TEST (CheckedWriter, RefusalsCreateNothing)
{
    struct Case
    {
        const char* extension;
        int bits;
        int samples;
        int channels;
    };

    for (const auto& c : { Case { ".flac", 32, 1000, 2 },   // FLAC takes 16 or 24 bits only
                           Case { ".flac", 8, 1000, 2 },
                           Case { ".WAV", 16, 1000, 2 },   // callers pass lower-case extensions
                           Case { ".mp3", 16, 1000, 2 },
                           Case { "", 16, 1000, 2 },
                           Case { ".aiff", 32, 1000, 2 },   // JUCE's AIFF writer takes 8, 16, 24
                           Case { ".wav", 16, 0, 0 },       // no channels: nothing to write
                           Case { ".wav", 16, 1000, 0 } })
    {
        SCOPED_TRACE (juce::String (c.extension) + " " + juce::String (c.bits) + " bits, "
                      + juce::String (c.channels) + " x " + juce::String (c.samples));
        ScratchFolder scratch;
        // The target's subfolder does not exist yet, so a refusal must not leave a file even after
        // creating folders.
        const auto target = scratch / "sub/out.bin";

        // A buffer of c.channels × c.samples. The zero-channel cases have nothing to write and
        // must be refused.
        EXPECT_FALSE (writeBufferToFile (target, c.extension, juce::AudioBuffer<float> (c.channels, c.samples), 44100, c.bits, {}));
        EXPECT_FALSE (target.exists());
        // Searches recursively for files only. An empty range means no file, temporary or output,
        // exists anywhere below scratch.
        EXPECT_EQ (juce::RangedDirectoryIterator (scratch.path(), true, "*", juce::File::findFiles), juce::RangedDirectoryIterator());
    }
}

TEST (CheckedWriter, BufferWithoutFramesGivesAFileWithoutFrames)
{
    // A source without sample frames that is resampled or rewritten in memory still gets its output:
    // a valid file with the channels, rate and depth asked for, and no frames. (A FLAC stream of no
    // frames reads as one of unknown length, which no FLAC source that can be read ever gives.)
    for (const auto* extension : { ".wav", ".aiff" })
    {
        SCOPED_TRACE (extension);
        ScratchFolder scratch;
        const auto target = scratch / (juce::String ("out") + extension);

        // Two channels and zero frames at 96 kHz, 24 bits.
        ASSERT_TRUE (writeBufferToFile (target, extension, juce::AudioBuffer<float> (2, 0), 96000, 24, {}));
        std::unique_ptr<juce::AudioFormatReader> reader (testsupport::basicFormats().createReaderFor (target));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, 96000.0);
        EXPECT_EQ ((int) reader->numChannels, 2);
        EXPECT_EQ ((int) reader->bitsPerSample, 24);
        EXPECT_EQ (reader->lengthInSamples, 0);
        // One entry: the output itself, with no temporary left.
        EXPECT_EQ (folderSnapshot (scratch.path()).size(), 1);
    }
}

TEST (CheckedWriter, FullDiskLatchesAndPublishesNothing)
{
    // The disk fills up (a file-size limit in a child process) at various points of the output:
    // inside the header, inside the data, and in the very last flush. Exactly the final size is
    // the control: it must pass, which shows that the limit is what fails the others.
    for (const auto* extension : { ".wav", ".flac" })
    {
        ScratchFolder reference;
        const auto buffer = noise (2, 30000);
        ASSERT_TRUE (writeBufferToFile (reference / (juce::String ("ref") + extension), extension, buffer, 48000, 24, {}));
        const auto finalSize = (long long) (reference / (juce::String ("ref") + extension)).getSize();

        // 20 bytes fails inside the header. Half and finalSize - 40000 fail inside the data: a WAV
        // here carries 2 × 30000 × 3 = 180000 data bytes. finalSize - 1 fails only at the very
        // last byte. finalSize is the control that must pass.
        for (const long long limit : { 20LL, finalSize / 2, finalSize - 40000, finalSize - 1, finalSize })
        {
            SCOPED_TRACE (juce::String (extension) + " limited to " + juce::String (limit) + " of " + juce::String (finalSize) + " bytes");
            ScratchFolder scratch;
            const auto target = scratch / (juce::String ("out") + extension);
            // An unrelated file in the folder must survive each failure, and the snapshot must
            // match exactly.
            ASSERT_TRUE (juce::File (scratch / "keep.txt").replaceWithText ("already here"));
            const auto before = folderSnapshot (scratch.path());

            // Exit code: bit 0 = published, bit 1 = failure latched before the commit.
            const int status = testsupport::runInChild ([&]
                                                        {
                CheckedWriter w;
                createCheckedWriter (w, target, extension, 2, 24, {}, 48000.0);

                // 100 has bits 0 and 1 clear, so a missing writer can never satisfy the control's
                // expected status of 1.
                if (w.writer == nullptr)
                    return 100;

                // The loop stops as soon as the writer's stream has set w.failed. A block the
                // writer rejects also ends the loop.
                for (int start = 0; start < buffer.getNumSamples() && ! w.failed; start += 4096)
                {
                    const int n = juce::jmin (4096, buffer.getNumSamples() - start);

                    if (! w.writer->writeFromAudioSampleBuffer (buffer, start, n))
                        break;

                    // Only accepted blocks are counted. The commit checks this count: the FLAC
                    // test below shows that a wrong count blocks publication.
                    w.samplesWritten += n;
                }

                // Records whether the failure was seen before the commit ran.
                const int latched = w.failed ? 2 : 0;
                return (commitCheckedWriter (w) ? 1 : 0) | latched; },
                                                        limit);

            // At exactly the final size the output is published and byte-identical to the
            // unlimited reference. This shows that the limit alone made the other cases fail.
            if (limit == finalSize)
            {
                EXPECT_EQ (status, 1);
                EXPECT_EQ (testsupport::readBytes (target), testsupport::readBytes (reference / (juce::String ("ref") + extension)));
                continue;
            }

            EXPECT_EQ (status & 1, 0) << "published";
            EXPECT_EQ (folderSnapshot (scratch.path()), before);

            // writeBufferToFile in the same conditions gives false and leaves nothing either.
            EXPECT_EQ (testsupport::runInChild ([&]
                                                { return writeBufferToFile (target, extension, buffer, 48000, 24, {}) ? 1 : 0; },
                                                limit),
                       0);
            EXPECT_EQ (folderSnapshot (scratch.path()), before);
        }
    }
}

TEST (CheckedWriter, FullDiskDuringTheDataLatchesBeforeTheCommit)
{
    ScratchFolder scratch;
    // 200000 frames × 2 channels × 3 bytes is 1,200,000 data bytes in 49 blocks of 24576 bytes. A
    // 100000-byte limit is used up within the first few blocks.
    const auto buffer = noise (2, 200000);

    // With 100000 bytes allowed, a block write fails long before the last block: the flag is set
    // by the stream, and the next block is never attempted.
    const int status = testsupport::runInChild ([&]
                                                {
        CheckedWriter w;
        createCheckedWriter (w, scratch / "out.wav", ".wav", 2, 24, {}, 48000.0);
        int blocks = 0;

        for (int start = 0; start < buffer.getNumSamples() && ! w.failed; start += 4096, ++blocks)
            w.writer->writeFromAudioSampleBuffer (buffer, start, juce::jmin (4096, buffer.getNumSamples() - start));

        // Bits: 1 means the failure was latched, 2 means the loop stopped before 20 blocks, 4
        // means the commit published. The expected 3 means latched and stopped early, with no
        // publication.
        return (w.failed ? 1 : 0) | (blocks < 20 ? 2 : 0) | (commitCheckedWriter (w) ? 4 : 0); },
                                                100000);

    EXPECT_EQ (status, 3);
    EXPECT_TRUE (folderSnapshot (scratch.path()).isEmpty());
}

TEST (CheckedWriter, CancelPublishesNothing)
{
    ScratchFolder scratch;
    // An older output already holds out.wav and must come through the cancel unchanged.
    ASSERT_TRUE (juce::File (scratch / "out.wav").replaceWithText ("an older output"));
    const auto before = folderSnapshot (scratch.path());
    const auto buffer = noise (2, 10000);

    for (const auto* extension : { ".wav", ".flac" })
    {
        SCOPED_TRACE (extension);
        // Both start true. If an ASSERT inside the lambda returns early, they stay true and the
        // EXPECT_FALSE checks below fail instead of passing by accident.
        bool committed = true, written = true;
        const auto target = scratch / (juce::String ("out") + extension);

        // Every block is written, then the cancel arrives just before the commit.
        ASSERT_TRUE (testsupport::runOnThread ([&]
                                               {
            CheckedWriter w;
            createCheckedWriter (w, target, extension, 2, 16, {}, 44100.0);
            ASSERT_NE (w.writer, nullptr);
            ASSERT_TRUE (w.writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
            w.samplesWritten = buffer.getNumSamples();
            // Asks the current thread to exit after all data is written. The request stays set, so
            // the commit and the later writeBufferToFile both see it.
            juce::Thread::getCurrentThread()->signalThreadShouldExit();
            committed = commitCheckedWriter (w);
            written = writeBufferToFile (target, extension, buffer, 44100, 16, {}); }));

        EXPECT_FALSE (committed);
        EXPECT_FALSE (written);
        EXPECT_EQ (folderSnapshot (scratch.path()), before);
    }
}

TEST (CheckedWriter, FlacThatFailsItsDecodeIsNotPublished)
{
    const auto buffer = noise (2, 96000);

    struct Case
    {
        const char* name;
        bool damageBytes;
        juce::int64 countAdjustment;
    };

    // countAdjustment is added to the true frame count. +1 claims one frame more than the stream
    // holds, and -1 claims one frame fewer.
    for (const auto& c : { Case { "a damaged frame", true, 0 }, Case { "one sample fewer than claimed", false, 1 },
                           Case { "one sample more than claimed", false, -1 } })
    {
        SCOPED_TRACE (c.name);
        const testsupport::NamedTemporariesOnly named;   // damaged through its name
        ScratchFolder scratch;
        const auto target = scratch / "out.flac";

        CheckedWriter w;
        createCheckedWriter (w, target, ".flac", 2, 24, {}, 48000.0);
        ASSERT_NE (w.writer, nullptr);
        ASSERT_TRUE (w.writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
        // The commit compares this claimed count with what its decode finds.
        w.samplesWritten = buffer.getNumSamples() + c.countAdjustment;

        // The frames in the middle of the file are already on the disk: damage one of them, as a
        // failing disk or a stray writer would. The commit's decode finds it.
        if (c.damageBytes)
        {
            // The temporary sits in the target's folder under w.temporary's name.
            const auto temporary = scratch / juce::String (w.temporary.getName());
            // The middle byte lies inside frame data that has already reached the disk.
            ASSERT_TRUE (flipByte (temporary, temporary.getSize() / 2));
        }

        EXPECT_FALSE (commitCheckedWriter (w));
        // Empty: the damaged temporary was removed as well as not published.
        EXPECT_TRUE (folderSnapshot (scratch.path()).isEmpty());
    }
}

//==============================================================================
TEST (SafeCopy, CopiesEachContainerWholeAndUnchanged)
{
    ScratchFolder scratch;
    const auto buffer = noise (2, 20000);
    juce::StringPairArray metadata;
    // A BWAV description gives the WAV source an extra metadata chunk, which must also survive the
    // byte-for-byte copy.
    metadata.set (juce::WavAudioFormat::bwavDescription, "take 3");

    for (const auto* name : { "a.wav", "b.aiff", "c.flac", "d.txt" })
    {
        SCOPED_TRACE (name);
        const auto source = scratch / ("src/" + juce::String (name));

        // A text file has no audio container, yet it is still copied and published unchanged.
        if (juce::String (name).endsWith (".txt"))
            ASSERT_TRUE (source.replaceWithText ("not audio at all"));
        else
            ASSERT_TRUE (testsupport::writeAudioFile (source, buffer, 48000.0, 24, source.hasFileExtension ("wav") ? metadata : juce::StringPairArray()));

        // Neither out nor out/deeper exists yet, so the copy must create the missing folders.
        const auto target = scratch / ("out/deeper/" + juce::String (name));
        const auto result = copyFileSafely (source, target);
        EXPECT_TRUE (result.published);
        EXPECT_FALSE (result.targetExisted);
        EXPECT_EQ (testsupport::readBytes (target), testsupport::readBytes (source));
    }

    // Four files and nothing else: no temporaries left behind.
    EXPECT_EQ ((scratch / "out/deeper").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 4);
}

TEST (SafeCopy, NeverOverwritesWhatStandsAtTheTarget)
{
    ScratchFolder scratch;
    const auto source = scratch / "src.wav";
    ASSERT_TRUE (testsupport::writeAudioFile (source, noise (1, 1000), 44100.0, 16));

    // An existing file of the same name, and a link whose target is missing: both occupy the name.
    ASSERT_TRUE ((scratch / "out").createDirectory().wasOk());
    ASSERT_TRUE (juce::File (scratch / "out/taken.wav").replaceWithText ("someone's file"));
    ASSERT_EQ (::symlink ((scratch / "nowhere").getFullPathName().toRawUTF8(),
                          (scratch / "out/dangling.wav").getFullPathName().toRawUTF8()),
               0);
    const auto before = folderSnapshot (scratch.path());

    for (const auto* name : { "taken.wav", "dangling.wav" })
    {
        SCOPED_TRACE (name);
        // The dangling link counts as an existing target, just like the file.
        const auto result = copyFileSafely (source, scratch / ("out/" + juce::String (name)));
        EXPECT_FALSE (result.published);
        EXPECT_TRUE (result.targetExisted);
        EXPECT_EQ (folderSnapshot (scratch.path()), before);
    }

    // The link is still a link: it was neither followed nor replaced.
    EXPECT_TRUE ((scratch / "out/dangling.wav").isSymbolicLink());
}

TEST (SafeCopy, AFolderOfTheTargetsNameIsNoExistingFile)
{
    ScratchFolder scratch;
    const auto source = scratch / "src.wav";
    ASSERT_TRUE (testsupport::writeAudioFile (source, noise (1, 1000), 44100.0, 16));
    ASSERT_TRUE (juce::File (scratch / "out.wav").createDirectory().wasOk());
    ASSERT_TRUE (juce::File (scratch / "out.wav/inside.txt").replaceWithText ("kept"));
    const auto before = folderSnapshot (scratch.path());

    // The copy is made, but a file cannot replace a folder: nothing is published or lost.
    const auto result = copyFileSafely (source, scratch / "out.wav");
    // A folder does not count as an existing file, yet the copy still cannot be published over it.
    EXPECT_FALSE (result.targetExisted);
    EXPECT_FALSE (result.published);
    EXPECT_EQ (folderSnapshot (scratch.path()), before);
}

TEST (SafeCopy, DamagedContainersAreNotPublished)
{
    ScratchFolder scratch;
    const auto buffer = noise (2, 20000);

    // cut.WAV checks that an upper-case extension still gets the container check.
    for (const auto* name : { "cut.wav", "cut.aiff", "cut.WAV" })
    {
        SCOPED_TRACE (name);
        const auto source = scratch / ("src/" + juce::String (name));
        ASSERT_TRUE (testsupport::writeAudioFile (source, buffer, 44100.0, 16));

        // The data chunk now runs 1000 bytes past the end of the file.
        ASSERT_EQ (::truncate (source.getFullPathName().toRawUTF8(), (off_t) source.getSize() - 1000), 0);

        // The out folder may not exist yet. Its snapshot must still match afterwards, so no
        // partial copy is left behind.
        const auto before = folderSnapshot (scratch / "out");
        const auto result = copyFileSafely (source, scratch / ("out/" + juce::String (name)));
        EXPECT_FALSE (result.published);
        EXPECT_FALSE (result.targetExisted);
        EXPECT_EQ (folderSnapshot (scratch / "out"), before);
    }
}

TEST (SafeCopy, FullDiskOrCancelPublishesNothing)
{
    ScratchFolder scratch;
    // A FLAC copy gets no container check: only the copy's own checks can catch a short copy.
    const auto source = scratch / "src.flac";
    ASSERT_TRUE (testsupport::writeAudioFile (source, noise (2, 100000), 48000.0, 24));
    const auto size = (long long) source.getSize();
    const auto target = scratch / "out/copy.flac";
    ASSERT_TRUE (target.getParentDirectory().createDirectory().wasOk());
    const auto before = folderSnapshot (scratch.path());

    // Limits of 0 bytes, half the file and one byte short each stop the copy before it is
    // complete.
    for (const long long limit : { 0LL, size / 2, size - 1 })
    {
        SCOPED_TRACE ("limited to " + juce::String (limit) + " of " + juce::String (size) + " bytes");
        const int status = testsupport::runInChild ([&]
                                                    {
            const auto result = copyFileSafely (source, target);
            return (result.published ? 1 : 0) | (result.targetExisted ? 2 : 0); },
                                                    limit);
        // 0: neither published nor reported as an existing target.
        EXPECT_EQ (status, 0);
        EXPECT_EQ (folderSnapshot (scratch.path()), before);
    }

    // Control: with exactly the source's size allowed, the copy succeeds and is byte-identical.
    EXPECT_EQ (testsupport::runInChild ([&]
                                        { return copyFileSafely (source, target).published ? 1 : 0; },
                                        size),
               1);
    EXPECT_EQ (testsupport::readBytes (target), testsupport::readBytes (source));
    // Frees the name so that the cancel case below fails only because of the cancel.
    ASSERT_TRUE (target.deleteFile());

    // Both flags start true, so a lambda that never assigns result fails the expectations below.
    SafeCopyResult result { true, true, {} };
    ASSERT_TRUE (testsupport::runOnThread ([&]
                                           {
        // The exit request is set before the copy starts, and the copy must refuse to publish.
        juce::Thread::getCurrentThread()->signalThreadShouldExit();
        result = copyFileSafely (source, target); }));
    EXPECT_FALSE (result.published);
    EXPECT_FALSE (result.targetExisted);
    EXPECT_EQ (folderSnapshot (scratch.path()), before);
}
