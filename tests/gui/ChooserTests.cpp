// The window's two choosers take names as they are: the folder chooser ("Choose project root")
// lists, enters and returns a folder "~", "~root" or "~" + the user's name as that folder, a name
// typed into its file box is a name in the folder shown unless it begins with "/" or "~/", and the
// save chooser ("Save log") saves a typed "~saved.txt" in the folder shown. HOME points at a
// scratch folder that must come out as it went in. Also what a typed path stands for and what a
// folder's listing shows, as tables.

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/MainComponent.h"
#include "tests/gui/StartupSplashSupport.h"
#include "tests/gui/support/Artefacts.h"
#include "tests/gui/support/MouseDriving.h"
#include "tests/support/TestSupport.h"
#include "uikit/ChooserListing.h"
#include "uikit/ConfirmContent.h"
#include "uikit/TypedPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <pwd.h>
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

using mouseDriving::pumpFor;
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
        pumpFor (50);
    }

    void TearDown() override
    {
        main.reset();
        pumpFor (50);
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
        pumpFor (20);
    }

    /** Types into the file box as a user does: the box's text replaced, its change told. */
    static void type (LiteralChooserDialog& dialog, const juce::String& text)
    {
        auto& box = dialog.getBrowser().getFileBox();
        box.grabKeyboardFocus();
        box.selectAll();
        box.insertTextAtCaret (text);
        // The box tells its change by a message, as after a key press.
        mouseDriving::handlePostedMessages();
    }

    static void pressReturnInFileBox (LiteralChooserDialog& dialog)
    {
        dialog.getBrowser().getFileBox().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        mouseDriving::handlePostedMessages();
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
    ASSERT_TRUE (pumpUntil ([]
                            { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()) != nullptr; },
                            30000));
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    EXPECT_EQ (alert->getName(), "Cannot open this folder");
    // The window's description is its title, ". " and its message.
    EXPECT_TRUE (alert->getDescription().contains ("Take\\xFF")) << alert->getDescription();
    alert->exitModalState (0);
    pumpFor (50);

    // Names beginning with a dot stay hidden until Ctrl+H, as before; then they appear as they are.
    // A selected row stays selected when the folder is read again.
    EXPECT_FALSE (shownNames (browser).contains (".hidden"));
    browser.getFileList().selectRow (rowNamed (browser, "Drums"));
    EXPECT_TRUE (browser.keyPressed (juce::KeyPress ('h', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (browser.showsHiddenFiles());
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
    ASSERT_TRUE (pumpUntil ([]
                            { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()) != nullptr; },
                            30000));
    auto* question = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    EXPECT_EQ (question->getName(), "File already exists");
    EXPECT_EQ (question->getDescription(), "File already exists. There's already a file called: " + childFileLiterally (project, "notes.txt").getFullPathName()
                                               + "\n\nAre you sure you want to overwrite it?");
    question->triggerButtonClick ("Overwrite");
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

TEST_F (Choosers, NewFolderInTheSaveChooserIsMadeInTheFolderShown)
{
    access().target() = project;
    main->showPreflightText ("text\n");
    main->saveTerminalLogAsTxt();
    ASSERT_TRUE (pumpUntil ([]
                            { return openDialog() != nullptr; },
                            30000));
    auto* dialog = openDialog();

    dialog->createNewFolderNamed ("~new");
    EXPECT_TRUE (childFileLiterally (project, "~new").isDirectory());
    EXPECT_TRUE (shownNames (dialog->getBrowser()).contains ("~new"));

    dialog->getCancelButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([]
                            { return openDialog() == nullptr; },
                            30000));
    EXPECT_EQ (main->openDialogCount, 0) << "a cancelled save says nothing";
}
