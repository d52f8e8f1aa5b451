#include "app/TrimwellApplication.h"

#include "mainwindow/MainComponent.h"

#include <csignal>

//==============================================================================
trimwellApplication::trimwellApplication() = default;

trimwellApplication::~trimwellApplication()
{
    mainWindow.reset();
}

const juce::String trimwellApplication::getApplicationName()
{
    return "trimwell";
}
const juce::String trimwellApplication::getApplicationVersion()
{
    return "1.5.2";
}
bool trimwellApplication::moreThanOneInstanceAllowed()
{
    return true;
}
void trimwellApplication::anotherInstanceStarted (const juce::String&) {}
void trimwellApplication::systemRequestedQuit()
{
    juce::JUCEApplicationBase::quit();
}
juce::ApplicationCommandTarget* trimwellApplication::getNextCommandTarget()
{
    return nullptr;
}

void trimwellApplication::initialise (const juce::String&)
{
    // The alert sound at the end of a run is a BEL written to standard output; when that is a
    // closed pipe the write must fail instead of killing the program before its dialog.
    std::signal (SIGPIPE, SIG_IGN);

    commandManager.registerAllCommandsForTarget (this);
    commandManager.setFirstCommandTarget (this);
    commandManager.getKeyMappings()->resetToDefaultMappings();

    // Linux has no system menu bar: the window carries the menus, set before its content so
    // that the content keeps its full size below them.
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), *this, menuBarLook);

    if (auto* keys = commandManager.getKeyMappings())
        mainWindow->addKeyListener (keys);

    // An interrupt from the terminal quits like the window's close button.
    interruptWatcher = std::make_unique<InterruptWatcher> ([this]
                                                           { systemRequestedQuit(); });
}

void trimwellApplication::shutdown()
{
    interruptWatcher.reset();

    if (mainWindow != nullptr)
    {
        mainWindow->setMenuBar (nullptr);

        if (auto* keys = commandManager.getKeyMappings())
            mainWindow->removeKeyListener (keys);
    }

    mainWindow.reset();
}

//==============================================================================
void trimwellApplication::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.add (openFolderCommand);
    commands.add (settingsCommand);
}

void trimwellApplication::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    // Both commands are always enabled; whether they act is decided when they are performed.
    if (id == openFolderCommand)
    {
        info.setInfo ("Open...", "Select input folder", "File", 0);
        info.addDefaultKeypress ('o', juce::ModifierKeys::commandModifier);
    }
    else if (id == settingsCommand)
    {
        info.setInfo ("Settings...", "Open or close Settings", "Application", 0);
        info.addDefaultKeypress (',', juce::ModifierKeys::commandModifier);
    }
}

MainComponent* trimwellApplication::findMainComponent() const
{
    if (mainWindow == nullptr)
        return nullptr;

    return dynamic_cast<MainComponent*> (mainWindow->getContentComponent());
}

bool trimwellApplication::perform (const InvocationInfo& info)
{
    auto* main = findMainComponent();
    if (main == nullptr)
        return false;

    // While an embedded dialog is open both commands are swallowed: nothing happens, and they
    // are still answered as handled so that JUCE passes them nowhere else.
    const bool dialogOpen = main->openDialogCount.load() >= 1;

    switch (info.commandID)
    {
        case openFolderCommand:
            if (!dialogOpen)
                main->chooseFolder();
            return true;

        case settingsCommand:
            if (!dialogOpen)
                main->toggleAdvancedOverlay();
            return true;

        default:
            return false;
    }
}

//==============================================================================
juce::StringArray trimwellApplication::getMenuBarNames()
{
    return {"File", getApplicationName()};
}

juce::PopupMenu trimwellApplication::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    juce::PopupMenu menu;

    if (topLevelMenuIndex == 0)
        menu.addCommandItem (&commandManager, openFolderCommand);
    else if (topLevelMenuIndex == 1)
        menu.addCommandItem (&commandManager, settingsCommand);

    return menu;
}

void trimwellApplication::menuItemSelected (int, int) {}

//==============================================================================
trimwellApplication::MainWindow::MainWindow (juce::String name, juce::MenuBarModel& menuModel, juce::LookAndFeel& menuLook)
    : DocumentWindow (name,
                      juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (true);

    setLookAndFeel (&menuLook);
    setMenuBar (&menuModel);

    setContentOwned (new MainComponent(), true);

    setResizable (false, false);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

trimwellApplication::MainWindow::~MainWindow()
{
    setMenuBar (nullptr);
    clearContentComponent();
    setLookAndFeel (nullptr);
}

void trimwellApplication::MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}
