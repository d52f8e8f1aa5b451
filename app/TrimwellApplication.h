#pragma once

// The application object: its one main window, the two menu commands and their key presses, the
// menus that show them, and the start-up and shutdown order.

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/InterruptWatcher.h"
#include "app/MenuBarLook.h"
#include "uikit/QueuedXEventsPump.h"

class MainComponent;

class trimwellApplication : public juce::JUCEApplication,
                            public juce::MenuBarModel
{
public:
    /** Command IDs of "Open..." and "Settings...". */
    enum CommandIDs
    {
        settingsCommand = 0x2000,
        openFolderCommand = 0x2001
    };

    trimwellApplication();
    ~trimwellApplication() override;

    /** "trimwell": also the window title and the second menu's title. */
    const juce::String getApplicationName() override;
    /** The product version (the project's, e.g. "1.5.2"). */
    const juce::String getApplicationVersion() override;
    /** True: no single-instance handling. */
    bool moreThanOneInstanceAllowed() override;
    /** Registers the commands and their keys, then builds and shows the main window. */
    void initialise (const juce::String& commandLine) override;
    /** Takes the menu bar and the keys off the window, then destroys it. */
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    /** Quits; closing the window and an interrupt end up here too. */
    void systemRequestedQuit() override;

    /** No further command target: nullptr. */
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    /** openFolderCommand, then settingsCommand. */
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    /** Runs a command against the window's content. Returns false when there is no window or no
        MainComponent in it, or for an unknown command; true otherwise, also when an open embedded
        dialog swallowed the command.
    */
    bool perform (const InvocationInfo&) override;

    /** {"File", "trimwell"}. */
    juce::StringArray getMenuBarNames() override;
    /** "File" holds "Open...", "trimwell" holds "Settings..."; any other index an empty menu. */
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    /** The running window's content, or nullptr when there is none. */
    MainComponent* findMainComponent() const;

    /** The application's command manager (read by tests). */
    juce::ApplicationCommandManager& getCommandManager() noexcept { return commandManager; }

    //==============================================================================
    /** The one main window: titled with the application name, a menu bar above the fixed-size
        content, not resizable, centred; closing it quits.
    */
    class MainWindow : public juce::DocumentWindow
    {
    public:
        /** Builds the content and shows the window. The menu model and its look must outlive it. */
        MainWindow (juce::String name, juce::MenuBarModel& menuModel, juce::LookAndFeel& menuLook);
        ~MainWindow() override;

        /** Asks the application to quit. */
        void closeButtonPressed() override;
        /** Lays out the menu bar and content, and keeps the window at its size on X11. */
        void resized() override;
        /** Keeps the window at its size on X11 after a move. */
        void moved() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    juce::ApplicationCommandManager commandManager;
    MenuBarLook menuBarLook;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<InterruptWatcher> interruptWatcher;
    std::unique_ptr<QueuedXEventsPump> xEventsPump;
};
