#pragma once

// Helpers for GUI tests that drive components as a user would: mouse input injected through the
// window peer (the road real X events take, so mouse listeners, drags, multiple clicks and
// enter/exit all behave as in use), and a message pump with a deadline.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace mouseDriving
{
/** Makes this test program count as a standalone application before JUCE opens the display, as
    the real program does: JUCE then installs its own X error handlers, which ignore the errors a
    bare X server without a window manager raises when a window is put on screen (Xlib's default
    handler would end the process). Call it from a static initialiser of the test file.
*/
inline bool runAsStandaloneApplication()
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    { return nullptr; };
    return true;
}

/** Pumps the message loop until done() or timeoutMs have passed; returns done(). */
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 30000)
{
    auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if ((juce::int32) (juce::Time::getMillisecondCounter() - deadline) >= 0)
            return done();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

/** Pumps the message loop until every message posted so far has been handled: a marker posted
    now runs after them. Returns false only when the loop hangs.
*/
inline bool handlePostedMessages()
{
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done]
                                     { *done = true; });
    return pumpUntil ([done]
                      { return *done; });
}

/** Pumps the message loop for ms milliseconds. */
inline void pumpFor (int ms)
{
    auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while ((juce::int32) (juce::Time::getMillisecondCounter() - until) < 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

/** Puts a top-level component on the desktop and feeds it mouse input through its peer.
    Positions are given in the coordinates of the component the action names.
*/
class MouseDriver
{
public:
    explicit MouseDriver (juce::Component& topIn)
        : top (topIn)
    {
        if (! top.isOnDesktop())
            top.addToDesktop (0);
        top.setVisible (true);
    }

    ~MouseDriver()
    {
        if (buttonDown)
            send (lastPosition, {});
    }

    void move (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        send (top.getLocalPoint (&c, p), mods.withoutMouseButtons());
    }

    void down (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        auto at = top.getLocalPoint (&c, p);
        send (at, mods.withoutMouseButtons());   // arrive first, so enter events come before the press
        buttonDown = true;
        send (at, mods.withFlags (juce::ModifierKeys::leftButtonModifier));
    }

    void drag (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        send (top.getLocalPoint (&c, p), mods.withFlags (juce::ModifierKeys::leftButtonModifier));
    }

    void up (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        buttonDown = false;
        send (top.getLocalPoint (&c, p), mods.withoutMouseButtons());
    }

    /** A press and release at one place, well apart in time from any earlier click. */
    void click (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        time += 2000;
        down (c, p, mods);
        up (c, p, mods);
    }

    /** Two clicks at one place within the double-click time. */
    void doubleClick (juce::Component& c, juce::Point<float> p)
    {
        click (c, p);
        down (c, p);
        up (c, p);
    }

    /** Lets ms pass on the event clock, so the next press does not count as a multiple click. */
    void wait (int ms) { time += ms; }

    /** A click at the centre of the component. */
    void click (juce::Component& c, juce::ModifierKeys mods = {}) { click (c, c.getLocalBounds().getCentre().toFloat(), mods); }

private:
    void send (juce::Point<float> positionInTop, juce::ModifierKeys mods)
    {
        auto* peer = top.getPeer();
        jassert (peer != nullptr);
        if (peer == nullptr)
            return;

        lastPosition = positionInTop;
        time += 20;
        // Mouse events take their keyboard modifiers from here, as after a real key event.
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, positionInTop, mods,
                                juce::MouseInputSource::defaultPressure, 0.0f, time);
    }

    juce::Component& top;
    juce::int64 time = juce::Time::currentTimeMillis();
    juce::Point<float> lastPosition;
    bool buttonDown = false;
};
}   // namespace mouseDriving
