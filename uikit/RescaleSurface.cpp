/*
 * Hosts a fixed-size design canvas scaled by one transform, together with the size button and its
 * fading menu. setScale picks a fitting scale, marks it pending and asks the owner for the
 * matching pixel size. The timer then watches the owner's size: it confirms the scale once that
 * size has held for two ticks, or gives up after 1500 ms and asks again. The same timer drives the
 * menu fade at 16 ms and drops back to 200 ms when idle. menuState moves from 0 through 1, 2 and 3
 * back to 0, and closeMenuNow resets it from any state.
 */
#include "uikit/RescaleSurface.h"

#include "uikit/DisplayWorkArea.h"
#include "uikit/AnimationCurves.h"
#include "uikit/RescaleRules.h"
#include "uikit/SettingsLocation.h"

namespace tamRescale
{
namespace
{
// One timer serves both jobs: 200 ms while idle for the size checks, 16 ms while the menu fades.
constexpr int idleTimerMs = 200, fadeTimerMs = 16;
constexpr double menuFadeMs = 250.0;
// A request that the window has not reached by then is given up.
constexpr juce::uint32 giveUpMs = 1500;
}   // namespace

//==============================================================================
Surface::Surface (std::unique_ptr<juce::Component> designContent, juce::String name, juce::Font menuFont,
                  std::function<void (int, int)> resizeRequest)
    : content (std::move (designContent)),
      settingsName ("Rescale-" + name),
      font (std::move (menuFont)),
      onResizeRequest (std::move (resizeRequest))
{
    // A null content is accepted; every size query then yields 0 and no transform is applied.
    if (content != nullptr)
    {
        addAndMakeVisible (*content);
        content->setTopLeftPosition (0, 0);
        // The design size is taken from the content as built; componentMovedOrResized compares
        // later sizes against it.
        designWidth = content->getWidth();
        designHeight = content->getHeight();
        content->addComponentListener (this);
    }

    addAndMakeVisible (button);
    button.setWantsKeyboardFocus (false);
    button.onClick = [this]
    { showMenu(); };
    button.setTooltip ("Interface size");

    {
        // The file object lives only in this block, so it is read and dropped before the timer
        // starts.
        juce::PropertiesFile saved (settingsFile(), makeSettingsOptions());
        // A stored "150" gives 150; "120", "" or "abc" give 100.
        currentScale = scaleFromStoredValue (saved.getValue ("percent", "100"));
    }

    startTimer (idleTimerMs);
}

Surface::~Surface()
{
    // The timer stops first so that no tick touches the menu or the content during teardown. The
    // menu box lives inside the canvas, so it is removed before the content goes.
    stopTimer();
    closeMenuNow();
    if (content != nullptr)
        content->removeComponentListener (this);
}

//==============================================================================
juce::PropertiesFile::Options Surface::makeSettingsOptions() const
{
    juce::PropertiesFile::Options options;
    options.applicationName = settingsName;
    options.filenameSuffix = "settings";
    options.folderName = "Tamvox";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File Surface::settingsFile() const
{
    // JUCE would put the file straight into the home folder on Linux.
    return Tamvox::ui::settingsFileNamed (settingsName);
}

void Surface::saveScale (int percent)
{
    // A file that cannot be written (a folder in its place, a full disk) is skipped: JUCE writes
    // through a temporary file and leaves the old one whole when that fails.
    juce::PropertiesFile file (settingsFile(), makeSettingsOptions());
    // The value goes under "percent", the key the constructor reads back.
    file.setValue ("percent", percent);
    file.saveIfNeeded();
}

//==============================================================================
bool Surface::fitsOnDisplay (int percent) const
{
    auto rect = getScreenBounds();
    // Off screen or without a peer there is nothing to measure, so every scale counts as fitting.
    if (! isShowing() || getPeer() == nullptr || rect.getWidth() <= 0 || rect.getHeight() <= 0)
        return true;

    const juce::Displays::Display* best = nullptr;
    juce::int64 bestOverlap = -1;
    for (auto& display : juce::Desktop::getInstance().getDisplays().displays)
    {
        auto overlap = display.totalArea.getIntersection (rect);
        auto area = (juce::int64) overlap.getWidth() * overlap.getHeight();
        // With >=, the last of equally overlapped displays wins. Because the start value is -1, a
        // window that overlaps no display still gets one.
        if (area >= bestOverlap)
        {
            best = &display;
            bestOverlap = area;
        }
    }
    if (best == nullptr)
        return true;

    // k converts content pixels to screen pixels: a surface 1200 wide that spans 1800 on screen
    // gives k = 1.5.
    auto k = getWidth() > 0 ? (double) rect.getWidth() / (double) getWidth() : 1.0;

    // What the window adds around its content, the in-window menu bar in particular, needs room too.
    juce::Point<int> chrome;
    if (auto* window = getTopLevelComponent(); window != nullptr && window != this)
    {
        auto outer = window->getScreenBounds();
        // The window's outer size minus the surface's is its chrome; a negative difference counts
        // as 0.
        chrome = { juce::jmax (0, outer.getWidth() - rect.getWidth()), juce::jmax (0, outer.getHeight() - rect.getHeight()) };
    }

    auto W = content != nullptr ? content->getWidth() : 0;
    auto H = content != nullptr ? content->getHeight() : 0;
    return fitsWorkArea (workAreaOf (*best), chrome, W, H, k, percent);
}

int Surface::percentFromWindowSize() const
{
    // Only a surface whose owner itself has a parent, with a peer and content, is measured;
    // otherwise the result is 0, which callers read as no allowed size.
    auto* owner = getParentComponent();
    if (owner == nullptr || owner->getParentComponent() == nullptr || getPeer() == nullptr || content == nullptr)
        return 0;

    // The owner's size is matched rather than the surface's, since the owner is what
    // onResizeRequest asks to resize.
    return percentForSize (owner->getWidth(), owner->getHeight(), content->getWidth(), content->getHeight());
}

void Surface::setScale (int percent, bool persist)
{
    // A request of 200 where only 100 fits gives b = 100. A request of 120, which is not allowed,
    // gives 100 when 100 fits, else 75.
    auto b = scaleToRequest (percent, [this] (int p)
                             { return fitsOnDisplay (p); });

    // Any earlier pending request is replaced, and both the two-tick count and the give-up clock
    // restart.
    pendingScale = b;
    persistPending = persist;
    settleSeen = false;
    pendingSinceMs = juce::Time::getMillisecondCounter();

    // Without a callback or content nothing is asked, yet the scale stays pending until
    // timerCallback gives it up.
    if (onResizeRequest != nullptr && content != nullptr)
    {
        auto size = matchingSize (b, content->getWidth(), content->getHeight());
        onResizeRequest (size.x, size.y);
    }
}

void Surface::setLocked (bool shouldBeLocked)
{
    if (shouldBeLocked == locked)
        return;

    locked = shouldBeLocked;

    if (locked)
    {
        closeMenuNow();
        // Closing mid-fade would leave the 16 ms rate running, so the idle rate is restored.
        startTimer (idleTimerMs);
        button.hideForLock();
    }
    else
    {
        // Unlocking only fades the button back; the menu stays closed until it is clicked.
        button.startFadeIn (juce::Time::getMillisecondCounterHiRes());
    }
}

//==============================================================================
void Surface::applyTransforms()
{
    if (content == nullptr)
        return;

    auto W = content->getWidth(), H = content->getHeight();
    if (W < 1 || H < 1)
        return;

    // The smaller ratio keeps the whole canvas visible: a 1200 x 900 surface over an 800 x 600
    // canvas gives s = 1.5.
    auto s = juce::jmin ((float) getWidth() / (float) W, (float) getHeight() / (float) H);
    content->setTransform (juce::AffineTransform::scale (s));
    button.setTransform (juce::AffineTransform::scale (s));
    // The button sits in the canvas's bottom-right corner at every scale.
    button.setBounds (W - 36, H - 34, 28, 28);
}

void Surface::resized()
{
    applyTransforms();
}

void Surface::timerCallback()
{
    // The menu fade runs before the showing check, so a surface taken off screen still drops its
    // menu.
    menuStep();

    if (! isShowing() || getPeer() == nullptr)
        return;

    // c is 0 whenever the owner's size matches no allowed scale exactly, as during a drag or a
    // platform clamp.
    auto c = percentFromWindowSize();
    auto W = content != nullptr ? content->getWidth() : 0;
    auto H = content != nullptr ? content->getHeight() : 0;

    if (pendingScale != 0)
    {
        if (c == pendingScale)
        {
            // The size must hold for two ticks in a row: a platform may pass through it.
            if (! settleSeen)
            {
                settleSeen = true;
                return;
            }

            // Only here does a request become current, and only here is it saved, so a scale the
            // window never reached is never stored.
            lastScale = currentScale = c;
            pendingScale = 0;
            if (persistPending)
                saveScale (c);
            persistPending = false;
        }
        else
        {
            // Leaving the target resets the count, so the target size must be seen on two ticks in
            // a row.
            settleSeen = false;
            if (juce::Time::getMillisecondCounter() - pendingSinceMs < giveUpMs)
                return;

            auto givenUp = pendingScale;
            pendingScale = 0;
            persistPending = false;

            // A window standing at some other allowed size has that size adopted and requested
            // again. Otherwise the last reached scale is requested.
            if (c != 0)
                lastScale = c;
            auto target = c != 0 ? c : lastScale;

            if (target != 0)
            {
                auto size = matchingSize (target, W, H);
                if (onResizeRequest != nullptr)
                    onResizeRequest (size.x, size.y);
            }
            else
            {
                // The window never stood at an allowed size, typically because the first request
                // was made before it was on screen and the platform clamped it. Now the fit test
                // applies, so ask for the current scale again; a request that would repeat the
                // one just refused is not made.
                if (scaleToRequest (currentScale, [this] (int p)
                                    { return fitsOnDisplay (p); })
                    != givenUp)
                {
                    setScale (currentScale, false);
                    return;
                }
            }
        }
    }
    else if (c != 0)
    {
        lastScale = c;
    }

    auto s = lastScale;
    // A last scale above 75 that no longer fits triggers one fresh request, and scaleToRequest
    // lowers it to the largest scale that fits. shrinkTried stops a repeat until the scale fits
    // again.
    if (s > 75 && ! fitsOnDisplay (s) && ! shrinkTried)
    {
        shrinkTried = true;
        closeMenu();
        setScale (s, false);
        return;
    }

    // Once the last scale fits again, shrinkTried is cleared so that a later misfit can shrink
    // once more.
    if (s != 0 && fitsOnDisplay (s))
        shrinkTried = false;
}

void Surface::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // The menu box is held at its own bounds: whenever it is moved or resized, it is put back.
    if (&component == menuBox.get())
    {
        auto wanted = menuBoxBounds (boxHeightFor (*menu));
        if (component.getBounds() != wanted)
            component.setBounds (wanted);
        return;
    }

    // Only a resize of the content matters; a move, or a change to any other component, is
    // ignored.
    if (&component != content.get() || ! wasResized)
        return;

    if (content->getWidth() == designWidth && content->getHeight() == designHeight)
        return;

    designWidth = content->getWidth();
    designHeight = content->getHeight();
    // A new design size changes the menu's geometry and every matching size. So the menu is
    // dropped and the scale requested again, keeping a pending request and its persist flag.
    closeMenuNow();
    startTimer (idleTimerMs);

    // Priority goes to the pending request, then the last reached scale, then the saved one.
    auto scale = pendingScale != 0 ? pendingScale : (lastScale != 0 ? lastScale : currentScale);
    setScale (scale, persistPending);
    applyTransforms();
}

//==============================================================================
int Surface::boxHeightFor (const Menu& m)
{
    // The height the box takes when it is built, while JUCE's default call-out border of 20 on
    // each side is still in force. JUCE 7 recomputes the box's size whenever the menu moves inside
    // it (as it does once the border becomes 0), so the height is kept from here, not read back.
    return m.getHeight() + 2 * 20;
}

juce::Rectangle<int> Surface::menuBoxBounds (int boxHeight) const
{
    auto H = content != nullptr ? content->getHeight() : 0;
    // In canvas coordinates, the box sits 84 left of the button and ends 8 above the canvas's
    // bottom edge.
    return { button.getX() - 84, H - boxHeight - 8, Menu::width, boxHeight };
}

void Surface::showMenu()
{
    if (locked)
        return;
    // A click while the menu is fading in or open closes it; a click during fade-out falls through
    // and reopens it.
    if (menuState == 1 || menuState == 2)
    {
        closeMenu();
        return;
    }
    // No menu opens while a resize is still pending.
    if (pendingScale != 0)
        return;

    // Another modal component blocks the menu; the menu box's own modal state does not.
    if (auto* modal = juce::Component::getCurrentlyModalComponent();
        modal != nullptr && modal != menuBoxRef.getComponent())
        return;

    std::vector<int> offered;
    for (auto p : allowedScales)
        if (fitsOnDisplay (p))
            offered.push_back (p);
    // When nothing fits, 75 is still offered so the menu is never empty; the fit test then
    // disables that row.
    if (offered.empty())
        offered.push_back (75);

    auto sameRows = [&]
    {
        if (menu == nullptr || menu->getRows().size() != offered.size())
            return false;
        for (size_t i = 0; i < offered.size(); ++i)
            if (menu->getRows()[i]->getButtonText() != juce::String (offered[i]) + "%")
                return false;
        return true;
    };

    // The built menu is reused across openings while its rows match the scales that fit now; any
    // difference rebuilds it.
    if (menuBox == nullptr || ! sameRows())
    {
        closeMenuNow();

        auto n = (int) offered.size();
        auto newMenu = std::make_unique<Menu>();
        newMenu->setSize (Menu::width, Menu::heightFor (n));

        for (int i = 0; i < n; ++i)
        {
            auto percent = offered[(size_t) i];
            auto& row = newMenu->addRow (std::make_unique<Row> (percent, lastScale == percent, i == 0, i == n - 1, font));
            row.setEnabled (fitsOnDisplay (percent));
            row.setBounds (0, i * Menu::rowHeight + Menu::padding, Menu::width, Menu::rowHeight);
            // The row holds a SafePointer, so a click after the surface is gone does nothing.
            row.onClick = [safe = juce::Component::SafePointer<Surface> (this), percent]
            {
                if (safe != nullptr)
                    safe->onScaleRowClicked (percent);
            };
        }
        menu = std::move (newMenu);

        // The box lives inside the design canvas, so it scales with it. It takes its height while
        // JUCE's default call-out border is still in force: the menu's height + 40.
        menuBox = std::make_unique<MenuBox> (*menu, button.getBounds(), content.get(), *this);
        menuBoxRef = menuBox.get();
        menuBox->setLookAndFeel (&menuLook);
        menuBox->setArrowSize (0.0f);
        menuBox->addComponentListener (this);
        menuBox->setBounds (menuBoxBounds (boxHeightFor (*menu)));
        menuBox->setAlpha (0.0f);
    }

    // A reused menu may predate the current scale or display, so its ticks and enabled states are
    // refreshed on every opening.
    for (auto& row : menu->getRows())
    {
        row->setTicked (lastScale == row->getPercent());
        row->setEnabled (fitsOnDisplay (row->getPercent()));
    }

    menuBox->setInterceptsMouseClicks (true, true);
    menuBox->setVisible (true);
    // On a reopen during fade-out the box may still be modal, because the asynchronous exit has
    // not run yet; it is not entered twice.
    if (! menuBox->isCurrentlyModal())
        menuBox->enterModalState (true, nullptr, false);

    menuState = 1;
    auto now = juce::Time::getMillisecondCounterHiRes();
    button.setMenuOpen (true, now);

    // Fading from the current alpha lets a reopen during fade-out continue from where it was,
    // without a jump.
    menuFadeFrom = menuBox->getAlpha();
    menuFadeTo = 1.0f;
    menuFadeStartMs = now;
    startTimer (fadeTimerMs);
}

void Surface::closeMenu()
{
    // Only an opening or open menu is closed; during fade-out, or with no box, nothing happens.
    if (menuBox == nullptr || (menuState != 1 && menuState != 2))
        return;

    menuState = 3;
    // The box stops taking clicks at once but stays visible while it fades.
    menuBox->setInterceptsMouseClicks (false, false);
    auto now = juce::Time::getMillisecondCounterHiRes();
    button.setMenuOpen (false, now);

    menuFadeFrom = menuBox->getAlpha();
    menuFadeTo = 0.0f;
    menuFadeStartMs = now;
    startTimer (fadeTimerMs);

    // The rest of the window takes clicks again while the menu fades out.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Surface> (this)]
                                     {
                                         // The exit is skipped when the menu was reopened or
                                         // removed before this runs.
                                         if (safe != nullptr && safe->menuState == 3 && safe->menuBox != nullptr)
                                             safe->menuBox->exitModalState (0); });
}

void Surface::closeMenuNow()
{
    if (menuBox != nullptr)
    {
        menuBox->removeComponentListener (this);
        menuBox->setLookAndFeel (nullptr);
        if (menuBox->isCurrentlyModal())
            menuBox->exitModalState (0);
        menuBox->setVisible (false);
    }
    menuBoxRef = nullptr;

    // The box is destroyed before the menu it shows.
    menuBox.reset();
    menu.reset();
    menuState = 0;

    button.setMenuOpen (false, juce::Time::getMillisecondCounterHiRes());
}

void Surface::menuStep()
{
    if (menuBox == nullptr)
        return;

    // A surface taken off screen drops its menu at once, without a fade.
    if (! isShowing())
    {
        closeMenuNow();
        startTimer (idleTimerMs);
        return;
    }

    if (menuState == 1 || menuState == 3)
    {
        auto t = animation::progressOf (juce::Time::getMillisecondCounterHiRes() - menuFadeStartMs, menuFadeMs);
        menuBox->setAlpha (animation::linear (menuFadeFrom, menuFadeTo, (float) t));

        // A finished fade-in settles into state 2 and a finished fade-out removes the box; either
        // way the timer returns to 200 ms.
        if (t >= 1.0)
        {
            if (menuState == 3)
                closeMenuNow();
            else
                menuState = 2;
            startTimer (idleTimerMs);
        }
        return;
    }

    // An open menu whose modal state was ended elsewhere fades out.
    if (menuState == 2 && ! menuBox->isCurrentlyModal())
        closeMenu();
}

void Surface::onScaleRowClicked (int percent)
{
    // A click arriving after the menu began closing is ignored.
    if (menuState != 1 && menuState != 2)
        return;

    closeMenu();

    // The fit is checked again at click time and the choice saved once reached; a locked surface
    // only closes the menu.
    if (! locked && fitsOnDisplay (percent))
        setScale (percent, true);
}
}   // namespace tamRescale
