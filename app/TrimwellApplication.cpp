#include "app/TrimwellApplication.h"

#include "engine/platform/ProcessSignals.h"
#include "mainwindow/MainComponent.h"
#include "uikit/EmbeddedFonts.h"
#include "uikit/EmbeddedResources.h"
#include "uikit/ProductVersion.h"
#include "uikit/RescaleAppContent.h"
#include "uikit/X11Connection.h"

//==============================================================================
trimwellApplication::trimwellApplication() = default;

trimwellApplication::~trimwellApplication()
{
    xEventsPump.reset();
    mainWindow.reset();
}

const juce::String trimwellApplication::getApplicationName()
{
    return "trimwell";
}
const juce::String trimwellApplication::getApplicationVersion()
{
    return Tamvox::ui::productVersion;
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
    // closed pipe the write must fail instead of killing the program before its dialog. A write
    // past the file-size limit must likewise fail (as a full disk does) instead of killing the
    // program in the middle of a copy.
    ignoreWriteFailureSignals();

    commandManager.registerAllCommandsForTarget (this);
    commandManager.setFirstCommandTarget (this);
    commandManager.getKeyMappings()->resetToDefaultMappings();

    // Linux has no system menu bar: the window carries the menus, set before its content so
    // that the content keeps its full size below them.
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), *this, menuBarLook);

    // X events that Xlib has already read while JUCE painted wake nothing: serve them at the
    // window's frames, or a click during a busy run waits for the next X traffic.
    xEventsPump = std::make_unique<QueuedXEventsPump> (*mainWindow);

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

    // The pump follows the window's frames: it goes first.
    xEventsPump.reset();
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

    if (auto* content = dynamic_cast<tamRescale::AppContent*> (mainWindow->getContentComponent()))
        return dynamic_cast<MainComponent*> (content->getSurface().getContent());

    return nullptr;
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
            if (! dialogOpen)
                main->chooseFolder();
            return true;

        case settingsCommand:
            if (! dialogOpen)
                main->toggleAdvancedOverlay();
            return true;

        default:
            return false;
    }
}

//==============================================================================
juce::StringArray trimwellApplication::getMenuBarNames()
{
    return { "File", getApplicationName() };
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

    // The window's own instance of the menu font's typeface, made before the content and turned
    // into the 18-high font only after it.
    auto medium = Tamvox::ui::montserratMediumFont();
    auto typeface = Tamvox::ui::typefaceFromFontData (medium.data, medium.size);

    auto main = std::make_unique<MainComponent>();
    auto* mainComponent = main.get();

    juce::Font font = typeface != nullptr ? juce::Font (juce::FontOptions().withTypeface (typeface).withHeight (18.0f))
                                          : juce::Font (Tamvox::ui::montserratMedium (18.0f));

    auto* content = new tamRescale::AppContent (std::move (main), "trimwell", font);
    setContentOwned (content, true);

    // The scale button stays hidden while the start-up sequence runs.
    mainComponent->onStartupLockChanged = [safe = juce::Component::SafePointer<juce::Component> (content)] (bool locked)
    {
        if (auto* appContent = dynamic_cast<tamRescale::AppContent*> (safe.getComponent()))
            appContent->getSurface().setLocked (locked);
    };
    mainComponent->onStartupLockChanged (mainComponent->startupLocked);

    setResizable (false, false);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
    tamRescale::x11::keepFixedSize (*this);
}

void trimwellApplication::MainWindow::resized()
{
    juce::DocumentWindow::resized();

    // JUCE 7 drops the size hints of a non-resizable window on X11 whenever it sets its bounds, and
    // a window manager may then resize it: set them again for the new size.
    tamRescale::x11::keepFixedSize (*this);
}

void trimwellApplication::MainWindow::moved()
{
    juce::DocumentWindow::moved();

    // A move alone goes through the same call in JUCE 7 and drops the hints as well.
    tamRescale::x11::keepFixedSize (*this);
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
