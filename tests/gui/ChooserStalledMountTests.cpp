// A chooser on a stalled mount: a FUSE folder whose every request waits while a gate is closed (a
// network mount that stopped answering). With the gate closed, the chooser is typed into, given a
// path, sent up, asked for its action and for a new folder; after each step the message loop must
// still turn. The gate opens by itself only after a time no working test reaches, and says so: a
// step that waited on the file system on the message thread is seen by that mark. Needs root,
// /dev/fuse and python3-fusepy (else skipped).

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/LiteralPaths.h"
#include "tests/gui/support/MouseDriving.h"
#include "tests/support/ScriptedFuseMount.h"
#include "tests/support/TestSupport.h"
#include "uikit/LiteralChooserDialog.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

namespace
{
const bool standalone = mouseDriving::runAsStandaloneApplication();

using mouseDriving::pumpUntil;

const std::string gatedMountScript = R"PY(
import errno, os, sys, time
from fusepy import FUSE, FuseOSError, Operations

backing, mount_point, gate, gave_up = sys.argv[1:5]
LONGEST_WAIT = 60.0

class Gated(Operations):
    """Passes requests through to a folder; each waits while the gate file exists."""
    def __init__(self):
        self.backing = os.fsencode(os.path.realpath(backing))
    def __call__(self, op, *args):
        start = time.monotonic()
        while os.path.exists(gate):
            if time.monotonic() - start > LONGEST_WAIT:
                open(gave_up, "w").close()
                raise FuseOSError(errno.EIO)
            time.sleep(0.01)
        return super().__call__(op, *args)
)PY" + std::string (testsupport::fuseChooserRequests)
                                     + R"PY(
FUSE(Gated(), mount_point, foreground=True, encoding="latin-1", attr_timeout=0, entry_timeout=0,
     negative_timeout=0, fsname="trimwell-gated")
)PY";

/** The gated file system over `backing` at `mountPoint` while the object lives. */
class GatedMount
{
public:
    GatedMount (const juce::File& scratch, const juce::File& backing, const juce::File& mountPoint)
        : gate ((scratch.getFullPathName() + "/gate").toStdString()),
          gaveUp ((scratch.getFullPathName() + "/gave-up").toStdString())
    {
        const auto script = scratch.getFullPathName() + "/gated-mount.py";
        reason = testsupport::whyNoFuseScript();

        if (reason.empty() && (! juce::File (script).replaceWithText (gatedMountScript) || ! mountPoint.createDirectory()))
            reason = "the mount's files cannot be made";

        if (! reason.empty())
            return;

        const auto at = mountPoint.getFullPathName().toStdString();

        if (! mount.start ({ script.toStdString(), backing.getFullPathName().toStdString(), at, gate, gaveUp }, at, false))
            reason = mount.whyNot();
    }

    // The gate opens before the mount goes, so that nothing waits at it while it is unmounted.
    ~GatedMount() { open(); }

    void close() const { std::ofstream (gate).put ('x'); }
    void open() const { ::unlink (gate.c_str()); }
    /** True once a request waited at the closed gate so long that the file system gave up. */
    bool gaveUpWaiting() const { return ::access (gaveUp.c_str(), F_OK) == 0; }

    bool isMounted() const { return mount.isMounted(); }
    const std::string& whyNot() const { return reason; }

private:
    std::string gate, gaveUp, reason;
    testsupport::ScriptedFuseMount mount;
};
}   // namespace

TEST (ChooserStalledMount, TheWindowAnswersWhileEveryRequestWaits)
{
    testsupport::ScratchFolder scratch;
    const auto backing = scratch / "backing", mountPoint = scratch / "stalled mount";
    ASSERT_TRUE (childFileLiterally (childFileLiterally (backing, "sub"), "inner").createDirectory());
    ASSERT_TRUE (childFileLiterally (childFileLiterally (backing, "sub"), "take.wav").replaceWithText ("x"));

    // Where FUSE scripts can run, a mount that does not come up is a fault, not a reason to skip
    // (a mount point with a space in its name once went unseen).
    GatedMount mount (scratch.path(), backing, mountPoint);
    if (! mount.isMounted() && ! testsupport::whyNoFuseScript().empty())
        GTEST_SKIP() << mount.whyNot();
    ASSERT_TRUE (mount.isMounted()) << mount.whyNot();

    const auto sub = childFileLiterally (mountPoint, "sub");
    for (const bool saving : { false, true })
    {
        SCOPED_TRACE (saving ? "save chooser" : "folder chooser");
        using Flags = juce::FileBrowserComponent;
        auto dialog = std::make_unique<LiteralChooserDialog> (
            saving ? "Save log" : "Choose project root",
            saving ? Flags::saveMode | Flags::canSelectFiles | Flags::warnAboutOverwriting : Flags::openMode | Flags::canSelectDirectories,
            saving ? childFileLiterally (sub, "log.txt") : sub, "*", true);
        dialog->centreWithDefaultSize();
        dialog->setVisible (true);
        ASSERT_TRUE (pumpUntil ([&]
                                { return ! dialog->isBusy(); }));
        ASSERT_GE (dialog->getBrowser().getFileList().getEntries().size(), 1u);

        // The mount stops answering.
        mount.close();
        auto& browser = dialog->getBrowser();
        const auto turned = [&] (const char* step)
        {
            EXPECT_TRUE (mouseDriving::handlePostedMessages()) << step;
            EXPECT_FALSE (mount.gaveUpWaiting()) << step << ": the message thread waited on the mount";
            return ! mount.gaveUpWaiting();
        };

        browser.getFileBox().grabKeyboardFocus();
        for (auto c : juce::String ("inner/x"))
        {
            browser.getFileBox().insertTextAtCaret (juce::String::charToString (c));
            ASSERT_TRUE (turned ("typing"));
        }
        browser.getFileBox().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (turned ("Return"));
        dialog->getActionButton().triggerClick();
        ASSERT_TRUE (turned ("the action"));
        browser.getPathBox().setText (sub.getFullPathName() + "/inner", juce::sendNotification);
        ASSERT_TRUE (turned ("the path box"));
        browser.goUp();
        ASSERT_TRUE (turned ("up"));
        browser.refresh();
        ASSERT_TRUE (turned ("reading again"));
        if (saving)
        {
            dialog->createNewFolderNamed ("made while stalled");
            ASSERT_TRUE (turned ("New Folder"));
        }

        // Closed while its threads wait at the gate; they find nobody when it opens.
        dialog.reset();
        ASSERT_TRUE (turned ("closing"));
        mount.open();
        mouseDriving::handlePostedMessages();
    }
}
