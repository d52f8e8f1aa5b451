#pragma once

// The scaled content surface: shows a fixed-size design canvas scaled by a transform to 75, 100,
// 150 or 200 percent, asks its owner for exactly the matching size, takes a scale as reached only
// once the window has held that size for two timer ticks, remembers the user's choice in
// "Rescale-<name>.settings", offers and keeps only scales that fit the display, and carries the
// "Interface size" button and its menu. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "uikit/RescaleMenu.h"
#include "uikit/RescaleMenuBox.h"
#include "uikit/RescaleMenuLook.h"
#include "uikit/RescaleResizeButton.h"

#include <functional>
#include <memory>

namespace tamRescale
{
class Surface : public juce::Component,
                private juce::Timer,
                private juce::ComponentListener
{
public:
    /** Takes the design-size content, reads the saved scale of "Rescale-" + name (100 when it is
        missing or not an allowed scale) and starts the 200 ms timer. onResizeRequest is how the
        surface asks its owner for a size in pixels.
    */
    Surface (std::unique_ptr<juce::Component> content, juce::String name, juce::Font font,
             std::function<void (int, int)> onResizeRequest);
    /** Closes the menu at once and deletes the content. */
    ~Surface() override;

    /** Asks for a scale: the largest allowed scale not above percent that fits (never below 75);
        for a percent that is not allowed, 100 when it fits, else 75. With persist, the scale is
        saved once the window has reached it.
    */
    void setScale (int percent, bool persist);

    /** Whether the design canvas at percent fits the work area of the display under the window;
        true while the surface is not on screen.
    */
    bool fitsOnDisplay (int percent) const;

    /** The allowed scale that the owner's current size matches exactly; 0 when none does or the
        surface is not on the desktop.
    */
    int percentFromWindowSize() const;

    /** The start-up lock: while set, the button is hidden and disabled and the menu closed; when
        it ends, the button fades in. Nothing happens when the value does not change.
    */
    void setLocked (bool shouldBeLocked);

    /** The scale file's options: "Rescale-<name>", suffix "settings", folder "Tamvox", XML. */
    juce::PropertiesFile::Options makeSettingsOptions() const;
    /** Where the scale file lives. */
    juce::File settingsFile() const;

    /** The button's click action: opens the menu, or closes it when it is open. */
    void showMenu();
    /** Closes the menu with its 250 ms fade-out. */
    void closeMenu();
    /** Removes the menu at once. */
    void closeMenuNow();

    //==============================================================================
    // State, for the window and the tests.
    juce::Component* getContent() const noexcept { return content.get(); }
    ResizeButton& getButton() noexcept { return button; }
    MenuBox* getMenuBox() const noexcept { return menuBox.get(); }
    Menu* getMenu() const noexcept { return menu.get(); }
    /** 0 closed, 1 fading in, 2 open, 3 fading out. */
    int getMenuState() const noexcept { return menuState; }
    int getCurrentScale() const noexcept { return currentScale; }
    int getLastScale() const noexcept { return lastScale; }
    int getPendingScale() const noexcept { return pendingScale; }
    bool isLocked() const noexcept { return locked; }

    void resized() override;

private:
    void timerCallback() override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    void menuStep();
    void onScaleRowClicked (int percent);
    void applyTransforms();
    juce::Rectangle<int> menuBoxBounds (int boxHeight) const;
    static int boxHeightFor (const Menu&);
    void saveScale (int percent);

    MenuLook menuLook;
    std::unique_ptr<juce::Component> content;
    juce::String settingsName;
    juce::Font font;
    std::function<void (int, int)> onResizeRequest;
    ResizeButton button;
    bool locked = false;

    int menuState = 0;
    float menuFadeFrom = 0.0f, menuFadeTo = 0.0f;
    double menuFadeStartMs = 0.0;
    std::unique_ptr<Menu> menu;
    std::unique_ptr<MenuBox> menuBox;
    juce::Component::SafePointer<juce::Component> menuBoxRef;

    int currentScale = 100;
    int lastScale = 0;
    int pendingScale = 0;
    int designWidth = 0, designHeight = 0;
    bool persistPending = false;
    bool settleSeen = false;
    bool shrinkTried = false;
    juce::uint32 pendingSinceMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Surface)
};
}   // namespace tamRescale
