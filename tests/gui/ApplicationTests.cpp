// The application object in this process: its commands, key presses and menus, and the window
// that initialise builds and shutdown destroys.

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/InterruptWatcher.h"
#include "app/TrimwellApplication.h"
#include "mainwindow/MainComponent.h"
#include "uikit/RescaleAppContent.h"
#include "uikit/Factory.h"
#include "tests/gui/support/MouseDriving.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
// One application object for the whole program, as JUCE allows only one at a time.
struct ApplicationTest : public ::testing::Test
{
    static void SetUpTestSuite()
    {
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
        { return nullptr; };
        app = new trimwellApplication();
    }

    static void TearDownTestSuite()
    {
        delete app;
        app = nullptr;
        juce::JUCEApplicationBase::createInstance = nullptr;
    }

    static trimwellApplication* app;
};

trimwellApplication* ApplicationTest::app = nullptr;

juce::StringArray itemTexts (const juce::PopupMenu& menu, juce::Array<int>* ids = nullptr)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        texts.add (it.getItem().text);
        if (ids != nullptr)
            ids->add (it.getItem().itemID);
    }
    return texts;
}
}   // namespace

using mouseDriving::handlePostedMessages;
using mouseDriving::pumpUntil;

TEST_F (ApplicationTest, NamesAndVersion)
{
    EXPECT_EQ (app->getApplicationName(), "trimwell");
    EXPECT_EQ (app->getApplicationVersion(), "1.5.2");
    EXPECT_TRUE (app->moreThanOneInstanceAllowed());
    EXPECT_EQ (app->getNextCommandTarget(), nullptr);
}

TEST_F (ApplicationTest, CommandTable)
{
    juce::Array<juce::CommandID> ids;
    app->getAllCommands (ids);
    EXPECT_EQ (ids, (juce::Array<juce::CommandID> { 0x2001, 0x2000 }));

    struct Case
    {
        juce::CommandID id;
        const char* name;
        const char* description;
        const char* category;
        int key;
    };
    for (auto c : { Case { 0x2001, "Open...", "Select input folder", "File", 'o' },
                    Case { 0x2000, "Settings...", "Open or close Settings", "Application", ',' } })
    {
        juce::ApplicationCommandInfo info (c.id);
        app->getCommandInfo (c.id, info);
        EXPECT_EQ (info.shortName, c.name);
        EXPECT_EQ (info.description, c.description);
        EXPECT_EQ (info.categoryName, c.category);
        EXPECT_EQ (info.flags, 0);
        ASSERT_EQ (info.defaultKeypresses.size(), 1);
        EXPECT_EQ (info.defaultKeypresses[0], juce::KeyPress (c.key, juce::ModifierKeys::commandModifier, 0));
    }

    // Cmd is Ctrl here.
    EXPECT_EQ (juce::KeyPress ('o', juce::ModifierKeys::commandModifier, 0).getTextDescription(), "ctrl + O");
}

TEST_F (ApplicationTest, MenusHoldOneCommandEach)
{
    // Menu items show registered commands only; initialise registers them first.
    app->getCommandManager().registerAllCommandsForTarget (app);

    EXPECT_EQ (app->getMenuBarNames(), (juce::StringArray { "File", "trimwell" }));

    juce::Array<int> fileIds, appIds;
    EXPECT_EQ (itemTexts (app->getMenuForIndex (0, "File"), &fileIds), juce::StringArray { "Open..." });
    EXPECT_EQ (itemTexts (app->getMenuForIndex (1, "trimwell"), &appIds), juce::StringArray { "Settings..." });
    EXPECT_EQ (fileIds, juce::Array<int> { 0x2001 });
    EXPECT_EQ (appIds, juce::Array<int> { 0x2000 });
    EXPECT_TRUE (itemTexts (app->getMenuForIndex (2, "Other")).isEmpty());
}

TEST_F (ApplicationTest, WindowLivesFromInitialiseToShutdown)
{
    juce::ApplicationCommandTarget::InvocationInfo open (0x2001), settings (0x2000), unknown (0x1234);

    // Without a window no command is handled.
    EXPECT_EQ (app->findMainComponent(), nullptr);
    EXPECT_FALSE (app->perform (open));
    EXPECT_FALSE (app->perform (settings));

    // Start-up makes a write past the file-size limit or into a closed pipe fail instead of
    // killing the program.
    ::signal (SIGXFSZ, SIG_DFL);
    ::signal (SIGPIPE, SIG_DFL);

    app->initialise ({});

    for (const int sig : { SIGXFSZ, SIGPIPE })
    {
        struct sigaction action
        {
        };
        ASSERT_EQ (::sigaction (sig, nullptr, &action), 0);
        EXPECT_EQ (action.sa_handler, SIG_IGN) << "signal " << sig;
    }

    auto* main = app->findMainComponent();
    ASSERT_NE (main, nullptr);
    EXPECT_EQ (main->getBounds().getWidth(), 1128);
    EXPECT_EQ (main->getBounds().getHeight(), 840);

    auto* window = dynamic_cast<juce::DocumentWindow*> (main->getTopLevelComponent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "trimwell");
    EXPECT_TRUE (window->isVisible());
    EXPECT_FALSE (window->isResizable());
    EXPECT_TRUE (window->isUsingNativeTitleBar());

    // The menu bar sits above the content, which keeps its full design size.
    auto* bar = window->getMenuBarComponent();
    ASSERT_NE (bar, nullptr);
    EXPECT_EQ (bar->getHeight(), 28);
    auto* content = window->getContentComponent();
    ASSERT_NE (content, nullptr);
    EXPECT_GE (content->getY(), bar->getBottom());

    // The content is the scaled surface holding the window's MainComponent; the start-up sequence
    // runs, so the interface-size button is hidden from the first frame.
    auto* appContent = dynamic_cast<tamRescale::AppContent*> (content);
    ASSERT_NE (appContent, nullptr);
    EXPECT_EQ (appContent->getSurface().getContent(), main);
    EXPECT_TRUE (main->startupLocked);
    EXPECT_TRUE (appContent->getSurface().isLocked());
    EXPECT_FALSE (appContent->getSurface().getButton().isVisible());

    // The default key presses are installed: Ctrl+O and Ctrl+, reach the commands.
    auto* keys = app->getCommandManager().getKeyMappings();
    EXPECT_EQ (keys->findCommandForKeyPress (juce::KeyPress ('o', juce::ModifierKeys::ctrlModifier, 0)), 0x2001);
    EXPECT_EQ (keys->findCommandForKeyPress (juce::KeyPress (',', juce::ModifierKeys::ctrlModifier, 0)), 0x2000);

    // Commands are taken, also while an embedded dialog swallows them; unknown ones are not.
    EXPECT_TRUE (app->perform (open));
    main->openDialogCount = 1;
    EXPECT_TRUE (app->perform (settings));
    main->openDialogCount = 0;
    EXPECT_FALSE (app->perform (unknown));

    app->shutdown();
    EXPECT_EQ (app->findMainComponent(), nullptr);
    EXPECT_FALSE (app->perform (open));
}

TEST_F (ApplicationTest, CommandsDoNothingWhileADialogIsOpen)
{
    app->initialise ({});
    auto* main = app->findMainComponent();
    ASSERT_NE (main, nullptr);
    auto* peer = main->getPeer();
    ASSERT_NE (peer, nullptr);

    // Which commands reached the application, by menu, key press or direct call.
    struct Invoked : juce::ApplicationCommandManagerListener
    {
        void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo& info) override { ids.add (info.commandID); }
        void applicationCommandListChanged() override {}
        juce::Array<juce::CommandID> ids;
    } invoked;
    auto& commands = app->getCommandManager();
    commands.addListener (&invoked);

    auto pump = [] (int ms)
    { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); };
    auto ctrl = [] (int key)
    { return juce::KeyPress (key, juce::ModifierKeys::ctrlModifier, 0); };

    int results = 0;
    TamDialog::Factory::showConfirm (main, "trimwell", "Done.", "OK", {}, [&] (int)
                                     { ++results; });
    ASSERT_EQ (main->openDialogCount.load(), 1);
    auto* dialog = main->getTopDialogHost();

    // With the dialog focused, Ctrl+O and Ctrl+, still reach the commands, which are swallowed:
    // answered as handled, the dialog untouched.
    peer->handleKeyPress (ctrl ('o'));
    peer->handleKeyPress (ctrl (','));
    handlePostedMessages();
    EXPECT_EQ (invoked.ids, (juce::Array<juce::CommandID> { 0x2001, 0x2000 }));
    EXPECT_TRUE (commands.invokeDirectly (0x2001, false));
    EXPECT_TRUE (commands.invokeDirectly (0x2000, false));
    EXPECT_EQ (main->openDialogCount.load(), 1);
    EXPECT_EQ (main->getTopDialogHost(), dialog);
    // Only the click-flash layer lies above the dialog.
    auto& children = main->getChildren();
    EXPECT_EQ (children[children.size() - 2], dialog);
    EXPECT_NE (dynamic_cast<ClickFlashOverlay*> (children.getLast()), nullptr);
    EXPECT_EQ (results, 0);

    // Closed, the dialog no longer stands in the way.
    dynamic_cast<TamDialog::ConfirmContent*> (main->getDialogHost (0)->getContent())->confirm.triggerClick();
    pumpUntil ([&]
               { return results > 0; });
    EXPECT_EQ (results, 1);
    EXPECT_EQ (main->openDialogCount.load(), 0);
    invoked.ids.clear();
    peer->handleKeyPress (ctrl ('o'));
    handlePostedMessages();
    EXPECT_EQ (invoked.ids, juce::Array<juce::CommandID> { 0x2001 });

    // Ctrl+O opened the folder chooser.
    LiteralChooserDialog* chooser = nullptr;
    pumpUntil ([&]
               {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* box = dynamic_cast<LiteralChooserDialog*> (juce::Desktop::getInstance().getComponent (i)))
                chooser = box;
        return chooser != nullptr; });
    ASSERT_NE (chooser, nullptr);
    EXPECT_EQ (chooser->getName(), "Choose project root");
    chooser->exitModalState (0);
    pump (50);
    EXPECT_TRUE (commands.invokeDirectly (0x2000, false));

    commands.removeListener (&invoked);
    app->shutdown();
}

TEST_F (ApplicationTest, SettingsCommandShowsAndHidesTheAdvancedSettings)
{
    app->initialise ({});
    auto* main = app->findMainComponent();
    ASSERT_NE (main, nullptr);
    auto* peer = main->getPeer();
    ASSERT_NE (peer, nullptr);

    juce::Component* overlay = nullptr;
    for (auto* c : main->getChildren())
        if (dynamic_cast<AdvancedOverlayComponent*> (c) != nullptr)
            overlay = c;
    ASSERT_NE (overlay, nullptr);
    EXPECT_FALSE (overlay->isVisible());

    const juce::KeyPress ctrlComma (',', juce::ModifierKeys::ctrlModifier, 0);

    // Ctrl+, opens the overlay in front, and closes it again.
    peer->handleKeyPress (ctrlComma);
    EXPECT_TRUE (pumpUntil ([&]
                            { return overlay->isVisible() && overlay->hasKeyboardFocus (true); }))
        << "visible " << overlay->isVisible() << ", focused " << overlay->hasKeyboardFocus (true);
    peer->handleKeyPress (ctrlComma);
    EXPECT_TRUE (pumpUntil ([&]
                            { return ! overlay->isVisible(); }));

    // While a dialog is open the command changes nothing, whether the overlay is shown or not.
    for (bool shown : { false, true })
    {
        overlay->setVisible (shown);
        int results = 0;
        TamDialog::Factory::showConfirm (main, "trimwell", "Done.", "OK", {}, [&] (int)
                                         { ++results; });
        EXPECT_TRUE (app->getCommandManager().invokeDirectly (0x2000, false));
        handlePostedMessages();
        EXPECT_EQ (overlay->isVisible(), shown);
        dynamic_cast<TamDialog::ConfirmContent*> (main->getDialogHost (0)->getContent())->confirm.triggerClick();
        pumpUntil ([&]
                   { return results > 0; });
        ASSERT_EQ (main->openDialogCount.load(), 0);
    }

    // Closed, the dialog no longer stands in the way.
    EXPECT_TRUE (app->getCommandManager().invokeDirectly (0x2000, false));
    EXPECT_FALSE (overlay->isVisible());

    app->shutdown();
}

TEST (InterruptWatcher, InterruptBecomesACallOnTheMessageThread)
{
    struct sigaction before = {};
    sigaction (SIGINT, nullptr, &before);

    int calls = 0;
    bool onMessageThread = false;
    {
        InterruptWatcher watcher ([&]
                                  {
            ++calls;
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread(); });

        raise (SIGINT);
        auto deadline = juce::Time::getMillisecondCounter() + 30000;
        while (calls == 0 && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        EXPECT_EQ (calls, 1);
        EXPECT_TRUE (onMessageThread);

        // One interrupt, one call.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        EXPECT_EQ (calls, 1);
    }

    // The handler that was there before is back.
    struct sigaction after = {};
    sigaction (SIGINT, nullptr, &after);
    EXPECT_EQ (after.sa_handler, before.sa_handler);
}
