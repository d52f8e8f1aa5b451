// The window's two choosers take names as they are: the folder chooser ("Choose project root")
// lists, enters and returns a folder "~", "~root" or "~" + the user's name as that folder, a name
// typed into its file box is a name in the folder shown unless it begins with "/" or "~/", and the
// save chooser ("Save log") saves a typed "~saved.txt" in the folder shown and makes a new folder
// of exactly the typed name. HOME points at a scratch folder that must come out as it went in.
// Their warnings and questions stay inside their window until answered; their parts sit where the
// look says; no callback of a reader or asker runs once it is gone. Also what a typed path stands
// for and what a folder's listing shows, as tables.

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/MainComponent.h"
#include "tests/gui/StartupSplashSupport.h"
#include "tests/gui/support/Artefacts.h"
#include "tests/gui/support/MouseDriving.h"
#include "engine/platform/FolderListing.h"
#include "tests/support/TestSupport.h"
#include "uikit/ChooserAsker.h"
#include "uikit/ChooserFolderReader.h"
#include "uikit/ChooserListing.h"
#include "uikit/ConfirmContent.h"
#include "uikit/TypedPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

struct MainComponentTestAccess
{
    MainComponent& m;

    juce::File& target() { return m.targetFolder; }
    RichTerminal& terminal() { return m.terminal; }
};

namespace
{
const bool standalone = mouseDriving::runAsStandaloneApplication();

using mouseDriving::pumpUntil;

/** The name of the user running the tests: "~" + it is that user's home folder to JUCE. */
juce::String userName()
{
    if (auto* entry = getpwuid (getuid()))
        return juce::String::fromUTF8 (entry->pw_name);
    return "user";
}

/** Every entry below the folder with its size and content, hidden ones included: a folder that
    must stay as it was compares equal before and after.
*/
juce::StringArray treeOf (const juce::File& folder)
{
    juce::StringArray tree;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& f = entry.getFile();
        tree.add (f.getRelativePathFrom (folder) + (f.isDirectory() ? "/" : " " + f.loadFileAsString()));
    }
    tree.sort (false);
    return tree;
}

/** Makes an entry whose name is these bytes (which need not be UTF-8); removes it at the end,
    which JUCE's own delete cannot do for such a name.
*/
struct RawFolder
{
    RawFolder (const juce::File& parent, const std::string& nameBytes)
        : path (parent.getFullPathName().toStdString() + "/" + nameBytes)
    {
        EXPECT_EQ (::mkdir (path.c_str(), 0755), 0);
    }
    ~RawFolder() { ::rmdir (path.c_str()); }

    std::string path;
};

/** The chooser window while one is open, else nullptr. */
LiteralChooserDialog* openDialog()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* dialog = dynamic_cast<LiteralChooserDialog*> (desktop.getComponent (i)); dialog != nullptr && dialog->isVisible())
            return dialog;
    return nullptr;
}

/** The row of the entry shown under this name, or -1. */
int rowNamed (LiteralFileBrowser& browser, const juce::String& shownName)
{
    const auto& entries = browser.getFileList().getEntries();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].shownName == shownName)
            return (int) i;
    return -1;
}

/** Waits until the folder shown has been read to its end and every question about the file
    system has been answered (the browser asks them on threads).
*/
bool waitForRows (LiteralFileBrowser& browser)
{
    return pumpUntil ([&]
                      { return ! browser.isBusy(); },
                      20000);
}

/** Waits until the dialog has no question about the file system waiting. */
bool waitForAnswers (LiteralChooserDialog& dialog)
{
    return pumpUntil ([&]
                      { return ! dialog.isBusy(); },
                      20000);
}

/** The dialog's notice, once one is up (within a deadline only a hang reaches). */
ChooserNotice* waitForNotice (LiteralChooserDialog& dialog)
{
    pumpUntil ([&]
               { return dialog.getNotice() != nullptr; },
               20000);
    return dialog.getNotice();
}

/** Answers the notice on top with its button `index` as a user does, and waits until it is gone. */
void answerNotice (LiteralChooserDialog& dialog, int index)
{
    auto* notice = dialog.getNotice();
    ASSERT_NE (notice, nullptr);
    notice->getButton (index).triggerClick();
    EXPECT_TRUE (pumpUntil ([&]
                            { return dialog.getNotice() != notice; },
                            20000));
}

juce::StringArray shownNames (LiteralFileBrowser& browser)
{
    juce::StringArray names;
    for (const auto& entry : browser.getFileList().getEntries())
        names.add (entry.shownName);
    return names;
}

//==============================================================================
/** A project folder holding "~", "~root", "~" + the user's name and a plain folder, the chooser
    started in it (the working folder), and HOME pointed at a scratch folder checked at the end.
*/
struct Choosers : public ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (home.createDirectory());
        ASSERT_TRUE (elsewhere.createDirectory());
        ASSERT_TRUE (project.createDirectory());
        ASSERT_TRUE (childFileLiterally (home, "x").createDirectory());
        ASSERT_TRUE (childFileLiterally (home, "marker.txt").replaceWithText ("home stays as it is"));
        for (auto& name : tildeNames)
            ASSERT_TRUE (childFileLiterally (project, name).createDirectory()) << name;
        ASSERT_TRUE (childFileLiterally (project, "Drums").createDirectory());
        ASSERT_TRUE (childFileLiterally (project, ".hidden").createDirectory());

        if (auto* old = std::getenv ("HOME"))
            oldHome = old;
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        // The desktop libraries keep a cache below HOME unless told otherwise; that is not ours to judge.
        if (auto* old = std::getenv ("XDG_CACHE_HOME"))
            oldCache = old;
        setenv ("XDG_CACHE_HOME", (scratch / "cache").getFullPathName().toRawUTF8(), 1);
        ASSERT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory), home);

        oldWorkingFolder = juce::File::getCurrentWorkingDirectory();
        ASSERT_TRUE (project.setAsCurrentWorkingDirectory());

        homeBefore = treeOf (home);
        rootHadSavedFile = juce::File ("/~saved.txt").exists();

        main = std::make_unique<MainComponent>();
        finishStartupSplash (*main);
        main->setVisible (true);
        main->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        ASSERT_TRUE (pumpUntil ([this]
                                { return main->isShowing(); }));
        mouseDriving::handlePostedMessages();
    }

    void TearDown() override
    {
        main.reset();
        mouseDriving::handlePostedMessages();
        oldWorkingFolder.setAsCurrentWorkingDirectory();
        setenv ("HOME", oldHome.toRawUTF8(), 1);
        if (oldCache.isNotEmpty())
            setenv ("XDG_CACHE_HOME", oldCache.toRawUTF8(), 1);
        else
            unsetenv ("XDG_CACHE_HOME");

        EXPECT_EQ (treeOf (home).joinIntoString ("\n"), homeBefore.joinIntoString ("\n")) << "the home folder changed";
        if (! rootHadSavedFile)
        {
            EXPECT_FALSE (juce::File ("/~saved.txt").exists()) << "a file was written at the file system's root";
        }
    }

    MainComponentTestAccess access() { return { *main }; }

    /** Opens the folder chooser as START does without a folder, and waits for its window. */
    LiteralChooserDialog& openFolderChooser()
    {
        main->chooseFolder();
        EXPECT_TRUE (pumpUntil ([]
                                { return openDialog() != nullptr; },
                                30000));
        auto* dialog = openDialog();
        if (dialog == nullptr)
            throw std::runtime_error ("no chooser");
        EXPECT_EQ (dialog->getName(), "Choose project root");
        EXPECT_TRUE (waitForRows (dialog->getBrowser()));
        return *dialog;
    }

    /** Clicks the dialog's action button as a user does and waits until the window has gone. */
    void pressAction (LiteralChooserDialog& dialog)
    {
        EXPECT_TRUE (dialog.getActionButton().isEnabled()) << dialog.getBrowser().getFileBoxText();
        mouseDriving::MouseDriver mouse (dialog);
        mouse.click (dialog.getActionButton());
        EXPECT_TRUE (pumpUntil ([]
                                { return openDialog() == nullptr; },
                                30000));
        // The chooser's answer reaches the window by a message.
        mouseDriving::handlePostedMessages();
    }

    /** Types into the file box as a user does: the box's text replaced, its change told. */
    static void type (LiteralChooserDialog& dialog, const juce::String& text)
    {
        auto& box = dialog.getBrowser().getFileBox();
        box.grabKeyboardFocus();
        box.selectAll();
        box.insertTextAtCaret (text);
        // The box tells its change by a message, as after a key press; what the name is, is
        // answered by the asker.
        mouseDriving::handlePostedMessages();
        EXPECT_TRUE (waitForAnswers (dialog));
    }

    static void pressReturnInFileBox (LiteralChooserDialog& dialog)
    {
        dialog.getBrowser().getFileBox().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        mouseDriving::handlePostedMessages();
        EXPECT_TRUE (waitForAnswers (dialog));
    }

    testsupport::ScratchFolder scratch;
    juce::File home = scratch / "home", project = scratch / "project", elsewhere = scratch / "elsewhere/abs";
    /** "~" + the user's name is "~root" when the tests run as root. */
    const juce::StringArray tildeNames = []
    {
        juce::StringArray names { "~", "~root" };
        names.addIfNotAlreadyThere ("~" + userName());
        return names;
    }();
    juce::String oldHome, oldCache;
    juce::File oldWorkingFolder;
    juce::StringArray homeBefore;
    bool rootHadSavedFile = false;
    std::unique_ptr<MainComponent> main;
};
}   // namespace

//==============================================================================
TEST (TypedPath, ANameIsANameInTheFolderShownUnlessItBeginsWithSlashOrTildeSlash)
{
    const juce::File shown ("/data/Session"), home ("/home/engineer");
    struct Case
    {
        const char* typed;
        const char* named;
    };
    const Case cases[] = {
        { "", "/data/Session" },
        { "~", "/data/Session/~" },
        { "~root", "/data/Session/~root" },
        { "~engineer", "/data/Session/~engineer" },
        { "~x/y", "/data/Session/~x/y" },
        { "take~1", "/data/Session/take~1" },
        { "...", "/data/Session/..." },
        { ".hidden", "/data/Session/.hidden" },
        { "Sub/./Inner/", "/data/Session/Sub/Inner" },
        { "Sub//Inner", "/data/Session/Sub/Inner" },
        { "..", "/data" },
        { "../Other", "/data/Other" },
        { "~/", "/home/engineer" },
        { "~/x", "/home/engineer/x" },
        { "~/x/~", "/home/engineer/x/~" },
        { "/", "/" },
        { "/abs", "/abs" },
        { "/abs/~root/../b", "/abs/b" },
        { "/..", "/" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (resolveTypedPath (shown, c.typed, home).getFullPathName(), juce::String (c.named)) << "typed: " << c.typed;

    // The form without a home folder reads HOME, as the desktop does.
    EXPECT_EQ (resolveTypedPath (shown, "~/x"), juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("x"));
}

TEST (ChooserListing, EveryEntryUnderItsOwnName)
{
    testsupport::ScratchFolder folder;
    for (auto* name : { "~", "~root", "Drums", ".hidden", "..dots", "take~1" })
        ASSERT_TRUE (childFileLiterally (folder.path(), name).createDirectory()) << name;
    RawFolder notUtf8 (folder.path(), "bad\xff\xfe");
    for (auto* name : { "notes.txt", "~saved.txt", "take.wav", ".old.txt" })
        ASSERT_TRUE (childFileLiterally (folder.path(), name).replaceWithText ("x")) << name;
    ASSERT_TRUE (childFileLiterally (folder.path(), "Drums").createSymbolicLink (childFileLiterally (folder.path(), "link"), false));

    const auto namesOf = [] (const std::vector<ChooserEntry>& entries)
    {
        juce::StringArray names;
        for (const auto& e : entries)
            names.add (e.shownName);
        return names;
    };

    struct Case
    {
        const char* what;
        ChooserListingRules rules;
        juce::StringArray names;
    };
    const Case cases[] = {
        { "folders only", { true, false, "*", false }, { "bad\\xFF\\xFE", "Drums", "link", "take~1", "~", "~root" } },
        { "hidden shown", { true, false, "*", true }, { "..dots", ".hidden", "bad\\xFF\\xFE", "Drums", "link", "take~1", "~", "~root" } },
        { "folders and text files", { true, true, "*.txt", false }, { "bad\\xFF\\xFE", "Drums", "link", "notes.txt", "take~1", "~", "~root", "~saved.txt" } },
        { "every file", { true, true, "*", false }, { "bad\\xFF\\xFE", "Drums", "link", "notes.txt", "take.wav", "take~1", "~", "~root", "~saved.txt" } },
    };
    for (const auto& c : cases)
    {
        auto entries = listChooserEntries (folder.path(), c.rules);
        auto names = namesOf (entries);
        auto expected = c.names;
        // The order is the listing's natural order; the names are what matters here.
        names.sort (false);
        expected.sort (false);
        EXPECT_EQ (names, expected) << c.what << ": " << namesOf (entries).joinIntoString (" | ");

        for (const auto& e : entries)
        {
            if (e.shownName.startsWith ("bad"))
            {
                // Not UTF-8: shown with its bytes spelled out, and no juce::File stands for it.
                EXPECT_EQ (e.file, juce::File()) << c.what;
                EXPECT_EQ (e.bytes, "bad\xff\xfe");
                EXPECT_TRUE (e.isDirectory);
            }
            else
            {
                EXPECT_EQ (e.file, childFileLiterally (folder.path(), e.shownName)) << c.what;
                EXPECT_EQ (e.isDirectory, e.file.isDirectory()) << e.shownName;
            }
        }
    }

    // A folder that is not there, and none at all, list nothing.
    EXPECT_TRUE (listChooserEntries (folder / "missing", {}).empty());
    EXPECT_TRUE (listChooserEntries ({}, {}).empty());
}

//==============================================================================
TEST_F (Choosers, EachTildeFolderIsListedEnteredAndReturnedAsItself)
{
    // Entered by a double-click on its row, or by Return on the selected row.
    for (bool byDoubleClick : { true, false })
    {
        for (auto& name : tildeNames)
        {
            SCOPED_TRACE ((byDoubleClick ? "double-click " : "Return ") + name);
            auto& dialog = openFolderChooser();
            auto& browser = dialog.getBrowser();
            EXPECT_EQ (browser.getRoot(), project);

            auto names = shownNames (browser);
            for (auto& listed : tildeNames)
                EXPECT_TRUE (names.contains (listed)) << names.joinIntoString (" | ");
            EXPECT_TRUE (names.contains ("Drums"));
            EXPECT_FALSE (names.contains (".hidden"));
            EXPECT_FALSE (names.contains ("home")) << "a folder shown under its home folder's name";

            if (byDoubleClick && name == "~")
            {
                auto image = dialog.createComponentSnapshot (dialog.getLocalBounds());
                EXPECT_TRUE (testsupport::saveArtefact (image, "chooser-folder-tilde-names.png"));
            }

            auto row = rowNamed (browser, name);
            ASSERT_GE (row, 0);
            auto& list = browser.getFileList();
            EXPECT_EQ (list.getEntries()[(size_t) row].file, childFileLiterally (project, name));

            if (byDoubleClick)
            {
                mouseDriving::MouseDriver mouse (dialog);
                list.scrollToEnsureRowIsOnscreen (row);
                mouse.doubleClick (list, list.getRowPosition (row, true).getCentre().toFloat());
            }
            else
            {
                list.selectRow (row);
                EXPECT_EQ (browser.getFileBoxText(), name);
                EXPECT_EQ (browser.getSelectedFile(), childFileLiterally (project, name));
                list.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            }

            // Inside the folder itself: its path shown, its (empty) content listed, the box clear.
            ASSERT_TRUE (pumpUntil ([&]
                                    { return browser.getRoot() == childFileLiterally (project, name); },
                                    30000))
                << browser.getRoot().getFullPathName();
            EXPECT_EQ (browser.getPathBox().getText(), childFileLiterally (project, name).getFullPathName());
            EXPECT_TRUE (waitForRows (browser));
            EXPECT_TRUE (list.getEntries().empty());
            EXPECT_EQ (browser.getFileBoxText(), "");

            pressAction (dialog);
            EXPECT_EQ (access().target(), childFileLiterally (project, name));
        }
    }
}

TEST_F (Choosers, TypedNamesAreNamesInTheFolderShown)
{
    ASSERT_TRUE (childFileLiterally (home, "x").isDirectory());
    struct Case
    {
        juce::String typed;
        juce::File chosen;
    };
    const Case cases[] = {
        { "~", childFileLiterally (project, "~") },
        { "~root", childFileLiterally (project, "~root") },
        { "~" + userName(), childFileLiterally (project, "~" + userName()) },
        { "~/x", childFileLiterally (home, "x") },
        { elsewhere.getFullPathName(), elsewhere },
        { "Drums/../~", childFileLiterally (project, "~") },
    };

    // Typed and Open clicked; or typed, Return (which shows the folder and clears the box), then Open.
    for (bool withReturn : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE ((withReturn ? "Return, then Open: " : "Open: ") + c.typed);
            auto& dialog = openFolderChooser();
            type (dialog, c.typed);
            EXPECT_EQ (dialog.getBrowser().getSelectedFile(), c.chosen);

            if (withReturn)
            {
                pressReturnInFileBox (dialog);
                EXPECT_EQ (dialog.getBrowser().getRoot(), c.chosen);
                EXPECT_EQ (dialog.getBrowser().getFileBoxText(), "");
            }

            pressAction (dialog);
            EXPECT_EQ (access().target(), c.chosen);
        }
    }

    // A name that is no folder here cannot be opened: Open stays disabled and nothing changes.
    auto before = access().target();
    auto& dialog = openFolderChooser();
    type (dialog, "~nobody");
    EXPECT_FALSE (dialog.getActionButton().isEnabled());
    dialog.getCancelButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([]
                            { return openDialog() == nullptr; },
                            30000));
    EXPECT_EQ (access().target(), before);
}

TEST_F (Choosers, HiddenNamesAndNamesThatAreNotUtf8)
{
    RawFolder notUtf8 (project, "Take\xff");
    auto& dialog = openFolderChooser();
    auto& browser = dialog.getBrowser();

    // Shown with its byte spelled out; selected, it cannot be opened, and activated it says why.
    auto row = rowNamed (browser, "Take\\xFF");
    ASSERT_GE (row, 0) << shownNames (browser).joinIntoString (" | ");
    browser.getFileList().selectRow (row);
    EXPECT_EQ (browser.getSelectedFile(), juce::File());
    EXPECT_FALSE (dialog.getActionButton().isEnabled());
    browser.getFileList().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (browser.getRoot(), project);
    auto* notice = waitForNotice (dialog);
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getTitle(), "Cannot open this folder");
    EXPECT_TRUE (notice->getMessage().contains ("Take\\xFF")) << notice->getMessage();
    answerNotice (dialog, 0);

    // Names beginning with a dot stay hidden until Ctrl+H, as before; then they appear as they are.
    // A selected row stays selected when the folder is read again.
    EXPECT_FALSE (shownNames (browser).contains (".hidden"));
    browser.getFileList().selectRow (rowNamed (browser, "Drums"));
    EXPECT_TRUE (browser.keyPressed (juce::KeyPress ('h', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (browser.showsHiddenFiles());
    EXPECT_TRUE (waitForRows (browser));
    EXPECT_TRUE (shownNames (browser).contains (".hidden"));
    ASSERT_NE (browser.getFileList().getSelectedEntry(), nullptr);
    EXPECT_EQ (browser.getFileList().getSelectedEntry()->shownName, "Drums");
    EXPECT_EQ (browser.getSelectedFile(), childFileLiterally (project, "Drums"));

    // And it is entered as itself.
    browser.getFileList().selectRow (rowNamed (browser, ".hidden"));
    browser.getFileList().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (browser.getRoot(), childFileLiterally (project, ".hidden"));
    pressAction (dialog);
    EXPECT_EQ (access().target(), childFileLiterally (project, ".hidden"));
}

TEST_F (Choosers, SaveChooserSavesATypedTildeNameInTheFolderShown)
{
    access().target() = project;
    main->showPreflightText ("Preflight summary:\nline two\n");
    ASSERT_TRUE (childFileLiterally (project, "notes.txt").replaceWithText ("old notes"));

    const auto topMessage = [this]() -> juce::String
    {
        if (auto* host = dynamic_cast<TamDialog::EmbeddedDialogHost*> (main->getTopDialogHost()))
            if (auto* content = dynamic_cast<TamDialog::ConfirmContent*> (host->getContent()))
                return content->message.getText();
        return {};
    };
    const auto closeMessage = [this]
    {
        if (auto* host = dynamic_cast<TamDialog::EmbeddedDialogHost*> (main->getTopDialogHost()))
            if (auto* content = dynamic_cast<TamDialog::ConfirmContent*> (host->getContent()))
                content->confirm.triggerClick();
        EXPECT_TRUE (pumpUntil ([this]
                                { return main->openDialogCount == 0; },
                                30000));
    };

    main->saveTerminalLogAsTxt();
    ASSERT_TRUE (pumpUntil ([]
                            { return openDialog() != nullptr; },
                            30000));
    auto* dialog = openDialog();
    EXPECT_EQ (dialog->getName(), "Save log");
    EXPECT_TRUE (waitForRows (dialog->getBrowser()));
    EXPECT_EQ (dialog->getBrowser().getRoot(), project);
    EXPECT_TRUE (dialog->getNewFolderButton().isVisible());
    EXPECT_TRUE (shownNames (dialog->getBrowser()).contains ("notes.txt"));
    auto image = dialog->createComponentSnapshot (dialog->getLocalBounds());
    EXPECT_TRUE (testsupport::saveArtefact (image, "chooser-save-log.png"));

    type (*dialog, "~saved.txt");
    EXPECT_EQ (dialog->getBrowser().getSelectedFile(), childFileLiterally (project, "~saved.txt"));
    pressAction (*dialog);

    ASSERT_TRUE (pumpUntil ([&]
                            { return topMessage().isNotEmpty(); },
                            30000));
    EXPECT_EQ (topMessage(), "Log saved");
    EXPECT_EQ (childFileLiterally (project, "~saved.txt").loadFileAsString(), "Preflight summary:\r\nline two\r\n\r\n");
    closeMessage();

    // Return in the file box saves too; an existing file is asked about first, as before.
    main->saveTerminalLogAsTxt();
    ASSERT_TRUE (pumpUntil ([]
                            { return openDialog() != nullptr; },
                            30000));
    dialog = openDialog();
    type (*dialog, "notes.txt");
    pressReturnInFileBox (*dialog);
    auto* question = waitForNotice (*dialog);
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getTitle(), "File already exists");
    EXPECT_EQ (question->getMessage(), "There's already a file called: " + childFileLiterally (project, "notes.txt").getFullPathName()
                                           + "\n\nAre you sure you want to overwrite it?");
    EXPECT_TRUE (testsupport::saveArtefact (dialog->createComponentSnapshot (dialog->getLocalBounds()), "chooser-save-overwrite.png"));
    EXPECT_EQ (question->getButton (1).getButtonText(), "Overwrite");
    question->getButton (1).triggerClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return topMessage().isNotEmpty(); },
                            30000));
    EXPECT_EQ (topMessage(), "Log saved");
    EXPECT_EQ (childFileLiterally (project, "notes.txt").loadFileAsString(), "Preflight summary:\r\nline two\r\n\r\n");
    closeMessage();

    // Nothing else appeared in the folder: no temporary file, nothing under another name.
    juce::StringArray names;
    for (const auto& entry : listChooserEntries (project, { true, true, "*", true }))
        names.add (entry.shownName);
    names.sort (false);
    juce::StringArray expected { ".hidden", "Drums", "notes.txt", "~saved.txt" };
    expected.addArray (tildeNames);
    expected.sort (false);
    EXPECT_EQ (names.joinIntoString (" | "), expected.joinIntoString (" | "));
}

TEST_F (Choosers, NewFolderMakesExactlyTheTypedNameOrSaysWhyNot)
{
    access().target() = project;
    main->showPreflightText ("text\n");
    main->saveTerminalLogAsTxt();
    ASSERT_TRUE (pumpUntil ([]
                            { return openDialog() != nullptr; },
                            30000));
    auto& dialog = *openDialog();
    ASSERT_TRUE (waitForRows (dialog.getBrowser()));
    ASSERT_TRUE (childFileLiterally (project, "notes.txt").replaceWithText ("a file"));

    struct Case
    {
        juce::String typed;
        juce::String problem;   // empty: the folder is made under exactly the typed name
    };
    const Case cases[] = {
        { "Take #1, v2: final", {} },
        { "mix@48k; stems", {} },
        { "~new", {} },
        { ".x", {} },
        { " spaced  out ", {} },
        { juce::String (juce::CharPointer_UTF8 ("T\xc3\xabst \xe2\x9c\x93")), {} },
        { juce::String::repeatedString ("n", 200), {} },
        { "", "Type a name for the new folder." },
        { ".", "\".\" cannot name a folder: it stands for this folder." },
        { "..", "\"..\" cannot name a folder: it stands for the folder above." },
        { "a/b", "A folder name cannot hold \"/\": it separates the folders of a path." },
        { "Drums", "\"Drums\" already exists in this folder." },
        { "notes.txt", "\"notes.txt\" already exists in this folder." },
    };

    const auto entriesOfProject = [this]
    {
        std::set<std::string> names;
        for (const auto& entry : listChooserEntries (project, { true, true, "*", true }))
            names.insert (entry.bytes);
        return names;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("typed: \"" + c.typed + "\"");
        const auto before = entriesOfProject();

        dialog.getNewFolderButton().triggerClick();
        auto* notice = waitForNotice (dialog);
        ASSERT_NE (notice, nullptr);
        EXPECT_EQ (notice->getTitle(), "New Folder");
        notice->getTextBox().setText (c.typed, true);
        notice->getButton (1).triggerClick();
        ASSERT_TRUE (pumpUntil ([&]
                                { return ! dialog.isBusy() && (dialog.getNotice() == nullptr || notice->getProblem().isNotEmpty()); },
                                20000));

        auto after = entriesOfProject();
        if (c.problem.isEmpty())
        {
            EXPECT_EQ (dialog.getNotice(), nullptr);
            struct stat info
            {
            };
            const auto path = project.getFullPathName().toStdString() + "/" + c.typed.toStdString();
            EXPECT_TRUE (::stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode));
            // That one name is new, and it is listed as itself (unless hidden, as names with a dot).
            after.erase (c.typed.toStdString());
            EXPECT_TRUE (after == before);
            if (! c.typed.startsWithChar ('.'))
            {
                EXPECT_GE (rowNamed (dialog.getBrowser(), c.typed), 0);
            }
        }
        else
        {
            ASSERT_EQ (dialog.getNotice(), notice);
            EXPECT_EQ (notice->getProblem(), c.problem);
            EXPECT_TRUE (after == before) << "nothing made";
            if (c.typed == "a/b")
            {
                EXPECT_TRUE (testsupport::saveArtefact (dialog.createComponentSnapshot (dialog.getLocalBounds()), "chooser-new-folder-refused.png"));
            }
            answerNotice (dialog, 0);
        }
    }

    dialog.getCancelButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([]
                            { return openDialog() == nullptr; },
                            30000));
    EXPECT_EQ (main->openDialogCount, 0) << "a cancelled save says nothing";
}

TEST_F (Choosers, AWarningStaysInFrontOfItsChooserUntilAnsweredAndTheChooserAnswersAfter)
{
    // Below this HOME there never was a Desktop folder: it is said not to exist, not to be gone.
    auto& dialog = openFolderChooser();
    auto& browser = dialog.getBrowser();
    auto& pathBox = browser.getPathBox();
    const auto itemNamed = [&] (const juce::String& text)
    {
        for (int i = 0; i < pathBox.getNumItems(); ++i)
            if (pathBox.getItemText (i) == text)
                return pathBox.getItemId (i);
        return 0;
    };
    ASSERT_TRUE (pumpUntil ([&]
                            { return itemNamed ("Desktop") != 0; },
                            20000));
    pathBox.setSelectedId (itemNamed ("Desktop"), juce::sendNotificationSync);

    auto* notice = waitForNotice (dialog);
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getTitle(), "Cannot open this folder");
    EXPECT_EQ (notice->getMessage(), "The folder \"Desktop\" does not exist.");
    ASSERT_TRUE (waitForRows (browser));
    EXPECT_EQ (browser.getRoot(), home) << "the nearest folder above that is there";
    EXPECT_TRUE (testsupport::saveArtefact (dialog.createComponentSnapshot (dialog.getLocalBounds()), "chooser-notice-does-not-exist.png"));

    // Clicks on the chooser's list, its buttons and its path row reach the notice's cover only:
    // nothing below changes, the notice stays in front and the chooser stays open.
    mouseDriving::MouseDriver mouse (dialog);
    auto& list = browser.getFileList();
    const auto row = rowNamed (browser, "x");
    ASSERT_GE (row, 0);
    for (auto* target : { static_cast<juce::Component*> (&list), static_cast<juce::Component*> (&dialog.getCancelButton()),
                          static_cast<juce::Component*> (&dialog.getActionButton()), static_cast<juce::Component*> (&pathBox) })
    {
        if (target == &list)
            mouse.click (list, list.getRowPosition (row, true).getCentre().toFloat());
        else
            mouse.click (*target);
        mouseDriving::handlePostedMessages();
        EXPECT_EQ (dialog.getNotice(), notice);
        EXPECT_TRUE (notice->isShowing());
        EXPECT_EQ (notice->getParentComponent()->getChildren().getLast(), notice) << "in front of every part of the chooser";
        EXPECT_EQ (openDialog(), &dialog);
        EXPECT_EQ (list.getSelectedEntry(), nullptr);
        EXPECT_EQ (browser.getRoot(), home);
    }

    // Return goes to the notice, not to the chooser's Open behind it; a second warning is
    // answered with its OK button. The chooser takes clicks again.
    ASSERT_TRUE (pumpUntil ([&]
                            { return notice->hasKeyboardFocus (true); },
                            20000));
    dialog.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([&]
                            { return dialog.getNotice() == nullptr; },
                            20000));
    EXPECT_EQ (openDialog(), &dialog) << "Return answered the notice only";
    dialog.showWarning ("Cannot open this folder", "A second word.");
    notice = dialog.getNotice();
    ASSERT_NE (notice, nullptr);
    mouse.click (notice->getButton (0));
    ASSERT_TRUE (pumpUntil ([&]
                            { return dialog.getNotice() == nullptr; },
                            20000));
    mouse.click (list, list.getRowPosition (row, true).getCentre().toFloat());
    ASSERT_NE (list.getSelectedEntry(), nullptr);
    EXPECT_EQ (list.getSelectedEntry()->shownName, "x");
    EXPECT_EQ (browser.getFileBoxText(), "x");
    ASSERT_TRUE (waitForAnswers (dialog));
    pressAction (dialog);
    EXPECT_EQ (access().target(), childFileLiterally (home, "x"));
}

//==============================================================================
/** Both choosers on a fixed set of names and times, a row selected, as pictures kept for a person
    to compare with the ones an earlier build took (only the scratch folder's name in the path box
    differs from run to run); and the places of their parts, at two window sizes: the margins,
    gaps and rows written out here are the chooser's look, so a part that moves fails.
*/
TEST (ChooserLook, BothChoosersOnAFixedFolder)
{
    testsupport::ScratchFolder scratch;
    const auto& folder = scratch.path();
    const juce::Time fixed (2024, 2, 9, 14, 5);
    for (auto* name : { "Drums", "Vocals", "~", "Bass 2", "Bass 10" })
        ASSERT_TRUE (childFileLiterally (folder, name).createDirectory());
    for (auto* name : { "notes.txt", "take.wav", "~saved.txt" })
    {
        auto file = childFileLiterally (folder, name);
        ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("x", 1500)));
        ASSERT_TRUE (file.setLastModificationTime (fixed));
    }

    struct Case
    {
        const char* title;
        int flags;
        juce::File initial;
        const char* patterns;
        const char* picture;
        const char* action;
        bool newFolder;
    };
    using Flags = juce::FileBrowserComponent;
    const Case cases[] = {
        { "Choose project root", Flags::openMode | Flags::canSelectDirectories, folder, "*", "chooser-look-folder.png", "Open", false },
        { "Save log", Flags::saveMode | Flags::canSelectFiles | Flags::warnAboutOverwriting,
          childFileLiterally (folder, "trimwell log 2024-03-09 14.05.31.txt"), "*.txt", "chooser-look-save.png", "Save", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        LiteralChooserDialog dialog (c.title, c.flags, c.initial, c.patterns, true);
        dialog.centreWithDefaultSize();
        dialog.setVisible (true);
        ASSERT_TRUE (waitForRows (dialog.getBrowser()));
        dialog.getBrowser().getFileList().selectRow (rowNamed (dialog.getBrowser(), "Drums"));
        ASSERT_TRUE (waitForAnswers (dialog));
        EXPECT_TRUE (testsupport::saveArtefact (dialog.createComponentSnapshot (dialog.getLocalBounds()), c.picture));

        for (const auto size : { juce::Point<int> (600, 500), juce::Point<int> (820, 640) })
        {
            SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y));
            dialog.setSize (size.x, size.y);
            auto& content = *dialog.getContentComponent();
            const auto in = [&] (juce::Component& part)
            { return content.getLocalArea (&part, part.getLocalBounds()); };
            const int w = content.getWidth(), h = content.getHeight();
            auto& browser = dialog.getBrowser();

            // The buttons: 26 high, 10 above the bottom edge, the action 16 from the right edge and
            // 16 wider than its text, "Cancel" 16 before it, "New Folder" 16 from the left edge.
            const auto action = in (dialog.getActionButton()), cancel = in (dialog.getCancelButton());
            EXPECT_EQ (dialog.getActionButton().getButtonText(), c.action);
            EXPECT_EQ (dialog.getCancelButton().getButtonText(), "Cancel");
            EXPECT_EQ (action, juce::Rectangle<int> (w - 16 - (dialog.getActionButton().getBestWidthForHeight (26) + 16), h - 36,
                                                     dialog.getActionButton().getBestWidthForHeight (26) + 16, 26));
            EXPECT_EQ (cancel, juce::Rectangle<int> (action.getX() - 16 - dialog.getCancelButton().getBestWidthForHeight (26), h - 36,
                                                     dialog.getCancelButton().getBestWidthForHeight (26), 26));
            EXPECT_EQ (dialog.getNewFolderButton().isVisible(), c.newFolder);
            if (c.newFolder)
            {
                EXPECT_EQ (dialog.getNewFolderButton().getButtonText(), "New Folder");
                EXPECT_EQ (in (dialog.getNewFolderButton()),
                           juce::Rectangle<int> (16, h - 36, dialog.getNewFolderButton().getBestWidthForHeight (26), 26));
            }

            // The browser: the whole width, from below the title to 46 above the bottom edge.
            const auto area = in (browser);
            EXPECT_EQ (area.getX(), 0);
            EXPECT_EQ (area.getWidth(), w);
            EXPECT_EQ (area.getBottom(), h - 46);
            EXPECT_GE (area.getY(), 20) << "room for the title";
            EXPECT_LE (area.getY(), 50);

            // Inside it: 20 from the sides, the path row and the file row 22 high and 5 from its
            // ends, the up button 44 wide 6 after the path box, the list 10 from both rows, the
            // file box 20 in from the left margin with its "file:" label before it.
            const auto top = area.getY(), bottom = area.getBottom();
            EXPECT_EQ (in (browser.getPathBox()), juce::Rectangle<int> (20, top + 5, w - 40 - 50, 22));
            ASSERT_NE (browser.getUpButton(), nullptr);
            EXPECT_EQ (in (*browser.getUpButton()), juce::Rectangle<int> (w - 20 - 44, top + 5, 44, 22));
            EXPECT_EQ (in (browser.getFileList()), juce::Rectangle<int> (20, top + 37, w - 40, bottom - 37 - top - 37));
            EXPECT_EQ (in (browser.getFileBox()), juce::Rectangle<int> (40, bottom - 27, w - 60, 22));
            const auto label = in (browser.getFileLabel());
            EXPECT_TRUE (browser.getFileLabel().isVisible());
            EXPECT_EQ (browser.getFileLabel().getText(), "file:");
            EXPECT_LE (label.getRight(), 40);
            EXPECT_EQ (label.getY(), bottom - 27);
        }
    }
}

//==============================================================================
namespace
{
/** A folder of many empty files made with the system's calls (JUCE's own calls would take far
    longer, and cannot make or remove a name that is not UTF-8): each name is kept as its bytes.
*/
struct LargeFolder
{
    LargeFolder (const juce::File& parent, int count)
        : path (parent.getFullPathName().toStdString() + "/large")
    {
        EXPECT_EQ (::mkdir (path.c_str(), 0755), 0);
        // Names a chooser must take as they are, among plain numbered ones.
        names = { "~", "~root", "take\xff.wav", "line\nbreak.wav", "dots..wav" };
        for (int i = (int) names.size(); i < count; ++i)
            names.push_back ("take " + std::to_string (i) + ".wav");
        for (const auto& name : names)
            touch (name);
        touch (".hidden.wav");   // not listed
    }

    ~LargeFolder()
    {
        for (const auto& name : names)
            ::unlink ((path + "/" + name).c_str());
        ::unlink ((path + "/.hidden.wav").c_str());
        ::rmdir (path.c_str());
    }

    void touch (const std::string& name) const
    {
        const auto fd = ::open ((path + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        EXPECT_GE (fd, 0) << name;
        if (fd >= 0)
            ::close (fd);
    }

    juce::File folder() const { return juce::File (juce::String::fromUTF8 (path.c_str())); }

    std::string path;
    std::vector<std::string> names;
};

/** A timer on the message thread that runs a step at every tick. */
struct TickingTimer : public juce::Timer
{
    explicit TickingTimer (std::function<void()> stepToRun)
        : step (std::move (stepToRun)) {}
    ~TickingTimer() override { stopTimer(); }
    void timerCallback() override { step(); }
    std::function<void()> step;
};

}   // namespace

TEST (ChooserFilling, AHundredThousandEntriesFillWhileTheWindowAnswers)
{
    testsupport::ScratchFolder scratch;
    const int count = 100000;
    LargeFolder large (scratch.path(), count);
    const auto typed = juce::String ("typed name.wav");

    using Flags = juce::FileBrowserComponent;
    LiteralChooserDialog dialog ("Save log", Flags::saveMode | Flags::canSelectFiles, childFileLiterally (large.folder(), "proposed.txt"), "*", false);
    dialog.centreWithDefaultSize();
    dialog.setVisible (true);
    auto& browser = dialog.getBrowser();
    auto& list = browser.getFileList();

    // Nothing is read on the message thread: the window is there before any row.
    EXPECT_TRUE (browser.isReading());
    EXPECT_TRUE (list.getEntries().empty());

    // While the list fills, the timer keeps running: it selects a row, then types a name, and
    // counts the ticks that came while only part of the rows was there.
    int ticksWhileFilling = 0;
    std::set<size_t> rowCountsSeen;
    std::string selectedBytes;
    TickingTimer timer ([&]
                        {
                            const auto rows = list.getEntries().size();
                            if (rows == 0 || rows >= (size_t) count)
                                return;
                            ++ticksWhileFilling;
                            rowCountsSeen.insert (rows);
                            if (selectedBytes.empty())
                            {
                                testsupport::saveArtefact (dialog.createComponentSnapshot (dialog.getLocalBounds()), "chooser-filling.png");
                                list.selectRow (0);
                                selectedBytes = list.getSelectedEntry()->bytes;
                            }
                            else if (browser.getFileBoxText() != typed)
                            {
                                auto& box = browser.getFileBox();
                                box.selectAll();
                                box.insertTextAtCaret (typed);
                            } });
    timer.startTimer (5);

    ASSERT_TRUE (pumpUntil ([&]
                            { return ! browser.isReading(); },
                            120000))
        << list.getEntries().size() << " rows";
    timer.stopTimer();
    mouseDriving::handlePostedMessages();

    EXPECT_GE (ticksWhileFilling, 2);
    EXPECT_GE (rowCountsSeen.size(), 2u) << "rows shown as they arrive";

    // Every row, each under its own name, in list order; the selection and the typed name stayed.
    const auto& entries = list.getEntries();
    ASSERT_EQ (entries.size(), (size_t) count);
    std::vector<std::string> listed, made (large.names);
    for (const auto& entry : entries)
        listed.push_back (entry.bytes);
    std::sort (listed.begin(), listed.end());
    std::sort (made.begin(), made.end());
    EXPECT_TRUE (listed == made);
    EXPECT_TRUE (std::is_sorted (entries.begin(), entries.end(), listsBefore));
    for (const auto& entry : entries)
    {
        if (isValidUtf8 (entry.bytes))
        {
            ASSERT_EQ (entry.file, childFileLiterally (large.folder(), juce::String::fromUTF8 (entry.bytes.data(), (int) entry.bytes.size())));
        }
        else
        {
            ASSERT_EQ (entry.file, juce::File());
        }
    }
    ASSERT_NE (list.getSelectedEntry(), nullptr);
    EXPECT_EQ (list.getSelectedEntry()->bytes, selectedBytes);
    EXPECT_EQ (browser.getFileBoxText(), typed);
    EXPECT_EQ (browser.getSelectedFile(), childFileLiterally (large.folder(), typed));

    EXPECT_TRUE (pumpUntil ([]
                            { return ChooserFolderReader::threadsRunning() == 0; },
                            20000));
}

TEST (ChooserFilling, AChooserClosedWhileItFillsLeavesNoReaderBehind)
{
    testsupport::ScratchFolder scratch;
    LargeFolder large (scratch.path(), 20000);

    // Closed before any row came, and once the first rows are there.
    for (const bool afterFirstRows : { false, true })
    {
        {
            using Flags = juce::FileBrowserComponent;
            LiteralChooserDialog dialog ("Choose", Flags::openMode | Flags::canSelectFiles, large.folder(), "*", false);
            dialog.setVisible (true);
            if (afterFirstRows)
            {
                ASSERT_TRUE (pumpUntil ([&]
                                        { return ! dialog.getBrowser().getFileList().getEntries().empty(); }));
            }
            EXPECT_TRUE (dialog.getBrowser().isReading());
        }
        // Late runs of the closed chooser's reader find nobody and are dropped; the reader's and
        // the asker's threads end.
        EXPECT_TRUE (pumpUntil ([]
                                { return ChooserFolderReader::threadsRunning() == 0 && ChooserAsker::threadsRunning() == 0; },
                                20000))
            << (afterFirstRows ? "after the first rows" : "before any row");
        mouseDriving::handlePostedMessages();
    }
}

//==============================================================================
TEST_F (Choosers, AFolderGoneWhileShownIsSaidToBeGone)
{
    // Its row entered by a double-click or by Return on the selected row, or chosen with Open.
    for (const juce::String way : { "double-click", "Return", "Open" })
    {
        SCOPED_TRACE (way);
        const auto gone = childFileLiterally (project, "Takes");
        ASSERT_TRUE (gone.createDirectory());
        auto& dialog = openFolderChooser();
        auto& browser = dialog.getBrowser();
        auto& list = browser.getFileList();
        const auto row = rowNamed (browser, "Takes");
        ASSERT_GE (row, 0);

        // Removed by someone else while its row is shown; the row is used all the same.
        ASSERT_TRUE (gone.deleteRecursively());
        if (way == "double-click")
        {
            mouseDriving::MouseDriver mouse (dialog);
            list.scrollToEnsureRowIsOnscreen (row);
            mouse.doubleClick (list, list.getRowPosition (row, true).getCentre().toFloat());
        }
        else if (way == "Return")
        {
            list.selectRow (row);
            list.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        }
        else
        {
            list.selectRow (row);
            EXPECT_EQ (browser.getFileBoxText(), "Takes");
            dialog.actionPressed();
        }

        auto* notice = waitForNotice (dialog);
        ASSERT_NE (notice, nullptr);
        EXPECT_EQ (notice->getTitle(), "Cannot open this folder");
        EXPECT_EQ (notice->getMessage(), "The folder \"Takes\" is gone: it was moved or deleted.");
        if (way == "double-click")
        {
            EXPECT_TRUE (testsupport::saveArtefact (dialog.createComponentSnapshot (dialog.getLocalBounds()), "chooser-folder-gone.png"));
        }
        answerNotice (dialog, 0);

        // The folder that held it is shown again, read anew: the stale row has gone.
        EXPECT_TRUE (waitForRows (browser));
        EXPECT_EQ (browser.getRoot(), project);
        EXPECT_EQ (rowNamed (browser, "Takes"), -1);
        EXPECT_GE (rowNamed (browser, "Drums"), 0);
        EXPECT_EQ (openDialog(), &dialog) << "nothing was chosen";
        dialog.closeButtonPressed();
        pumpUntil ([]
                   { return openDialog() == nullptr; },
                   20000);
    }
}

TEST_F (Choosers, OpenOnAFolderShownThatHasGoneSaysSoAndShowsTheOneAbove)
{
    const auto gone = childFileLiterally (project, "Session");
    ASSERT_TRUE (childFileLiterally (gone, "Inner").createDirectory());
    auto& dialog = openFolderChooser();
    auto& browser = dialog.getBrowser();
    browser.setRoot (gone);
    ASSERT_TRUE (waitForRows (browser));
    ASSERT_GE (rowNamed (browser, "Inner"), 0);
    ASSERT_TRUE (dialog.getActionButton().isEnabled());

    // Gone with everything in it while shown: Open says so, nothing is chosen, and the folder
    // above is shown instead.
    ASSERT_TRUE (gone.deleteRecursively());
    dialog.getActionButton().triggerClick();
    auto* notice = waitForNotice (dialog);
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getMessage(), "The folder \"Session\" is gone: it was moved or deleted.");
    answerNotice (dialog, 0);
    EXPECT_TRUE (waitForRows (browser));
    EXPECT_EQ (openDialog(), &dialog);
    EXPECT_EQ (browser.getRoot(), project);
    EXPECT_EQ (rowNamed (browser, "Session"), -1);
    EXPECT_TRUE (dialog.getActionButton().isEnabled());

    pressAction (dialog);
    EXPECT_EQ (access().target(), project);
}

TEST_F (Choosers, AProposedFileThatExistsIsSelectedOnceItsRowArrives)
{
    ASSERT_TRUE (childFileLiterally (project, "~notes.txt").replaceWithText ("x"));
    using Flags = juce::FileBrowserComponent;
    LiteralChooserDialog dialog ("Save log", Flags::saveMode | Flags::canSelectFiles, childFileLiterally (project, "~notes.txt"), "*.txt", true);
    auto& browser = dialog.getBrowser();
    EXPECT_EQ (browser.getFileBoxText(), "~notes.txt");
    EXPECT_EQ (browser.getFileList().getSelectedEntry(), nullptr) << "no row yet";

    ASSERT_TRUE (waitForRows (browser));
    ASSERT_NE (browser.getFileList().getSelectedEntry(), nullptr);
    EXPECT_EQ (browser.getFileList().getSelectedEntry()->file, childFileLiterally (project, "~notes.txt"));
    EXPECT_EQ (browser.getSelectedFile(), childFileLiterally (project, "~notes.txt"));
}

//==============================================================================
namespace
{
/** Waits, without handling any message, until `done` (another thread's doing) holds. */
bool waitWithoutPumping (const std::function<bool()>& done)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::yield();
    }
    return true;
}
}   // namespace

TEST (ChooserThreads, NoCallbackRunsOnceItsReaderOrAskerIsGone)
{
    testsupport::ScratchFolder scratch;
    for (auto* name : { "a", "b", "~" })
        ASSERT_TRUE (childFileLiterally (scratch.path(), name).createDirectory());

    // Each one's answers are on their way to the message thread when it is destroyed; armed, the
    // same answers run (so the test sees them when they are not disarmed).
    for (const bool destroyFirst : { true, false })
    {
        SCOPED_TRACE (destroyFirst ? "destroyed first" : "kept");
        int readerCalls = 0, askerCalls = 0;
        auto reader = std::make_unique<ChooserFolderReader> (
            scratch.path(), ChooserListingRules {}, [&] (std::vector<ChooserEntry>, std::vector<size_t>)
            { ++readerCalls; },
            [&] (int)
            { ++readerCalls; });
        auto asker = std::make_unique<ChooserAsker>();
        asker->ask<int> (
            "", []
            { return 1; },
            [&] (std::optional<int>)
            { ++askerCalls; });

        ASSERT_TRUE (waitWithoutPumping ([]
                                         { return ChooserFolderReader::threadsRunning() == 0; }));
        ASSERT_TRUE (waitWithoutPumping ([&]
                                         { return asker->hasWorkedThroughQuestions(); }));
        if (destroyFirst)
        {
            reader.reset();
            asker.reset();
        }

        mouseDriving::handlePostedMessages();
        pumpUntil ([&]
                   { return asker == nullptr || ! asker->isBusy(); },
                   20000);
        EXPECT_EQ (readerCalls, destroyFirst ? 0 : 2) << "the rows, then the end";
        EXPECT_EQ (askerCalls, destroyFirst ? 0 : 1);
    }
}
