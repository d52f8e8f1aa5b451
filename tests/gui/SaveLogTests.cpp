// SAVE LOG in the window: the text saved byte for byte through the real save chooser, the question
// before ".txt" would replace a file, a failed write that changes nothing, and the reveal.

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/MainComponent.h"
#include "mainwindow/SavedLogFile.h"
#include "tests/gui/StartupSplashSupport.h"
#include "tests/support/TestSupport.h"
#include "uikit/ComponentNames.h"
#include "uikit/ConfirmContent.h"

#include <gtest/gtest.h>

// Hands the tests direct references to MainComponent's terminal, target folder, log chooser, save
// button and fade state. It also lets them call saveLogAs with a chosen file and text, which skips
// the chooser dialog entirely.
struct MainComponentTestAccess
{
    // The component these accessors read and write. The holder keeps only a reference, so it must
    // not be used after that component is destroyed.
    MainComponent& m;

    RichTerminal& terminal() { return m.terminal; }
    juce::File& target() { return m.targetFolder; }
    // A raw pointer to the chooser the component owns, or nullptr when no chooser has been made,
    // as the empty-view test expects.
    LiteralFileChooser* chooser() { return m.logChooser.get(); }
    juce::TextButton& saveLog() { return m.saveLogButton; }
    // Set once the button has been revealed; the tests use it to tell a first reveal from a later
    // one.
    bool revealed() const { return m.saveLogButtonRevealed; }
    bool fading() const { return m.saveLogFadeIn.isFading(); }
    void saveAs (const juce::File& chosen, const juce::String& text) { m.saveLogAs (chosen, text); }
};

namespace
{
// Runs the message loop in slices of up to 10 ms until done returns true or timeoutMs has passed,
// then asks done once more so a condition met in the last slice still counts. Given a predicate
// that is always false, it simply pumps for the whole timeout, which lets late messages arrive
// before a check.
bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 30000)
{
    auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}

// Reads the file's raw bytes and decodes them as UTF-8, so the comparison sees carriage returns
// and non-ASCII letters exactly as they were written.
juce::String bytesOf (const juce::File& f)
{
    auto block = testsupport::readBytes (f);
    return juce::String::fromUTF8 ((const char*) block.getData(), (int) block.getSize());
}

template <typename Type>
Type* findChild (juce::Component& parent, const std::function<bool (Type&)>& wanted = nullptr)
{
    for (auto* c : parent.getChildren())
    {
        if (auto* t = dynamic_cast<Type*> (c); t != nullptr && (wanted == nullptr || wanted (*t)))
            return t;
        if (auto* inner = findChild<Type> (*c, wanted))
            return inner;
    }
    return nullptr;
}

/** The confirm dialog on top of the window, or nullptr. */
TamDialog::ConfirmContent* topConfirm (MainComponent& main)
{
    // Both casts must succeed. Any other kind of host, or a host showing other content, gives
    // nullptr, which the tests read as no confirm dialog on screen.
    if (auto* host = dynamic_cast<TamDialog::EmbeddedDialogHost*> (main.getTopDialogHost()))
        return dynamic_cast<TamDialog::ConfirmContent*> (host->getContent());
    return nullptr;
}

// Members are initialised in declaration order, so main exists before access binds its reference
// to it. The constructor body then ends the startup splash and puts the component on the desktop
// with taskbar and title bar flags.
struct Window
{
    Window()
    {
        finishStartupSplash (main);
        main.setVisible (true);
        main.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasTitleBar);
    }

    MainComponent main;
    MainComponentTestAccess access { main };
};

// A report with a coloured heading, a numbered row with a name in the accent colour, an empty
// line, a long path that wraps with a hanging indent, and a name outside ASCII.
const juce::String longPath = "/" + juce::String::repeatedString ("a", 89);
// Shown in the terminal, these four lines of text become five terminal lines: the heading, the
// row, the empty line, and the path split into two rows.
const juce::String report = juce::String::fromUTF8 ("Preflight summary:\n"
                                                    "001 caf\xc3\xa9.wav (stereo, size 1.2MB)\n"
                                                    "\n"
                                                    "Path: ")
                            + longPath;
// The expected file ends each line in CRLF. The path breaks after its 69th character, so with the
// six characters of "Path: " the first row holds 75 characters, and the remaining 21 follow an
// indent of six spaces.
const juce::String savedReport = juce::String::fromUTF8 ("Preflight summary:\r\n"
                                                         "001 caf\xc3\xa9.wav (stereo, size 1.2MB)\r\n"
                                                         "\r\n"
                                                         "Path: ")
                                 + longPath.substring (0, 69) + "\r\n      " + longPath.substring (69) + "\r\n";
}   // namespace

TEST (SaveLog, SavesTheViewAsShownAtTheClickThroughTheChooser)
{
    testsupport::ScratchFolder folder;
    Window w;
    w.access.target() = folder.path();
    w.main.showPreflightText (report);
    // The "Path: " row is 6 + 90 = 96 characters long and wraps, which is why four text lines give
    // five terminal lines.
    ASSERT_EQ (w.access.terminal().getLines().size(), 5u);
    // More than one run on the numbered row means its colours are kept as separate runs, which the
    // saved plain text must join back together.
    ASSERT_GT (w.access.terminal().getLines()[1].size(), 1u) << "coloured runs";

    // The dialog is found by pumping until it becomes the currently modal component.
    w.main.saveTerminalLogAsTxt();
    ASSERT_NE (w.access.chooser(), nullptr);

    LiteralChooserDialog* dialog = nullptr;
    ASSERT_TRUE (pumpUntil ([&]
                            {
                                dialog = dynamic_cast<LiteralChooserDialog*> (juce::Component::getCurrentlyModalComponent());
                                return dialog != nullptr; }));
    EXPECT_EQ (dialog->getName(), "Save log");
    auto& browser = dialog->getBrowser();

    // The proposed file: in the target folder, named after the time of the click.
    auto proposed = browser.getSelectedFile();
    // The proposal sits in the target folder set above, and its name must fit a date-and-time
    // pattern. The false argument makes the wildcard match case-sensitive.
    EXPECT_EQ (proposed.getParentDirectory(), folder.path());
    EXPECT_TRUE (proposed.getFileName().matchesWildcard ("trimwell log ????"
                                                         "-"
                                                         "??"
                                                         "-"
                                                         "?? ??.??.??.txt",
                                                         false))
        << proposed.getFileName();

    // A line that arrives while the chooser is open is not part of what is saved.
    w.access.terminal().appendLine ({ { "Late line", juce::Colours::white } });

    // A name with no extension: the saved file gets ".txt" added, and no file called plain "notes"
    // may appear.
    browser.setFileName ("notes");
    EXPECT_EQ (dialog->getActionButton().getButtonText(), "Save");
    // After Save, a "Log saved" confirm must appear. The saved bytes equal savedReport without the
    // late line, so the text is captured before the chooser opens, not when it closes.
    dialog->getActionButton().triggerClick();

    ASSERT_TRUE (pumpUntil ([&]
                            { return topConfirm (w.main) != nullptr; }));
    EXPECT_EQ (topConfirm (w.main)->message.getText(), "Log saved");
    EXPECT_EQ (bytesOf (folder / "notes.txt"), savedReport);
    EXPECT_FALSE ((folder / "notes").exists());
}

TEST (SaveLog, AskBeforeTheAddedTxtReplacesAFile)
{
    testsupport::ScratchFolder folder;
    Window w;
    auto existing = folder / "notes.txt";
    ASSERT_TRUE (existing.replaceWithText ("old notes"));

    // Cancel: everything stays as it was, and nothing more is shown.
    w.access.saveAs (folder / "notes", "new\n");
    auto* question = topConfirm (w.main);
    ASSERT_NE (question, nullptr);
    EXPECT_TRUE (question->message.getText().contains ("notes.txt"));
    EXPECT_TRUE (question->cancel.isVisible());
    question->cancel.triggerClick();
    // After Cancel, the dialog count must fall to zero. The 100 ms of extra pumping gives any late
    // dialog time to appear before the checks that none did and that the old text is intact.
    ASSERT_TRUE (pumpUntil ([&]
                            { return w.main.openDialogCount == 0; }));
    pumpUntil ([]
               { return false; },
               100);
    EXPECT_EQ (w.main.openDialogCount, 0);
    EXPECT_EQ (existing.loadFileAsString(), "old notes");

    // Replace: written, then reported.
    w.access.saveAs (folder / "notes", "new\n");
    ASSERT_NE (topConfirm (w.main), nullptr);
    // Confirming the replace writes the file and then shows the report, so exactly one dialog is
    // open once "Log saved" appears. The "\n" in the text is stored as "\r\n".
    topConfirm (w.main)->confirm.triggerClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return topConfirm (w.main) != nullptr && topConfirm (w.main)->message.getText() == "Log saved"; }));
    EXPECT_EQ (w.main.openDialogCount, 1);
    EXPECT_EQ (bytesOf (existing), "new\r\n");

    // A name the user gave with its own extension was already asked about by the chooser.
    auto markdown = folder / "notes.md";
    // notes.md already exists, yet the save below shows "Log saved" at once with no question,
    // because a name with its own extension is written as given.
    ASSERT_TRUE (markdown.replaceWithText ("old"));
    // Closes the report first, so the count is zero before the next save.
    topConfirm (w.main)->confirm.triggerClick();
    ASSERT_TRUE (pumpUntil ([&]
                            { return w.main.openDialogCount == 0; }));
    w.access.saveAs (markdown, "md\n");
    ASSERT_NE (topConfirm (w.main), nullptr);
    EXPECT_EQ (topConfirm (w.main)->message.getText(), "Log saved");
    EXPECT_EQ (bytesOf (markdown), "md\r\n");
}

TEST (SaveLog, FailedWriteLeavesEverythingAndSaysSo)
{
    testsupport::ScratchFolder folder;
    Window w;
    auto blocker = folder / "Logs";
    // A plain file named Logs stands where a folder of the save path must be, so the write below
    // cannot succeed.
    ASSERT_TRUE (blocker.replaceWithText ("a file, not a folder"));

    w.access.saveAs (blocker.getChildFile ("notes.txt"), "text\n");
    ASSERT_NE (topConfirm (w.main), nullptr);
    EXPECT_EQ (topConfirm (w.main)->message.getText(), "Could not save log");
    // The failure report offers only its closing button, no Cancel.
    EXPECT_FALSE (topConfirm (w.main)->cancel.isVisible());
    EXPECT_EQ (blocker.loadFileAsString(), "a file, not a folder");
    // Exactly one non-hidden entry, the blocker itself, means the failed save created nothing
    // visible in the folder.
    EXPECT_EQ (folder.path().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
}

TEST (SaveLog, AViewOfEmptyLinesOpensNoChooser)
{
    Window w;
    // Only blank and whitespace lines: the terminal holds lines, yet saving must open no chooser
    // at all.
    w.main.showPreflightText ("\n\n   \n");
    ASSERT_FALSE (w.access.terminal().getLines().empty());
    w.main.saveTerminalLogAsTxt();
    EXPECT_EQ (w.access.chooser(), nullptr);
}

TEST (SaveLog, ButtonIsRevealedOnce)
{
    Window w;
    auto& button = w.access.saveLog();
    // Before any reveal the button is hidden, disabled and not marked revealed.
    EXPECT_FALSE (button.isVisible());
    EXPECT_FALSE (button.isEnabled());
    EXPECT_FALSE (w.access.revealed());

    w.main.revealSaveLogButton();
    EXPECT_TRUE (w.access.revealed());
    EXPECT_TRUE (button.isVisible());
    EXPECT_TRUE (button.isEnabled());
    // The reveal starts a fade-in, so alpha stays below 1 until the fade has finished.
    EXPECT_TRUE (w.access.fading());
    EXPECT_LT (button.getAlpha(), 1.0f);
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! w.access.fading(); },
                            30000));
    EXPECT_EQ (button.getAlpha(), 1.0f);

    // A later preflight does not fade it in again.
    button.setAlpha (0.5f);
    // Reads the alpha back instead of comparing with 0.5, so the check below uses the value the
    // component actually stores.
    auto half = button.getAlpha();
    // A second reveal must leave the alpha where the test put it, which shows no new fade was
    // started.
    w.main.revealSaveLogButton();
    pumpUntil ([]
               { return false; },
               100);
    EXPECT_EQ (button.getAlpha(), half);
}

TEST (SaveLog, RevealedWhenTheFirstPreflightEnds)
{
    testsupport::ScratchFolder folder;
    Window w;
    auto& button = w.access.saveLog();

    // An empty folder: the preflight ends with "no files", which counts as an end like any other.
    w.main.setTargetFolder (folder.path());
    EXPECT_FALSE (w.access.revealed());
    EXPECT_FALSE (button.isVisible());
    ASSERT_TRUE (pumpUntil ([&]
                            { return w.access.revealed(); },
                            30000));
    EXPECT_TRUE (button.isVisible());
    EXPECT_TRUE (button.isEnabled());
    ASSERT_TRUE (pumpUntil ([&]
                            { return ! w.access.fading(); },
                            30000));
    EXPECT_EQ (button.getAlpha(), 1.0f);
}
