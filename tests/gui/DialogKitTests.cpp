// The embedded dialogs over the main window: confirm results, the dialog stack and its layers,
// keys and clicks that must not reach the window behind, the message's height and scrolling, and
// the contents' lifetime. A screenshot of an open confirm dialog stays in the build folder.

#include <juce_gui_basics/juce_gui_basics.h>

#include "mainwindow/MainComponent.h"
#include "tests/gui/StartupSplashSupport.h"
#include "tests/gui/support/Artefacts.h"
#include "uikit/BarButton.h"
#include "uikit/ComponentNames.h"
#include "uikit/ConfirmContent.h"
#include "uikit/EmbeddedFonts.h"
#include "uikit/Factory.h"
#include "uikit/Palette.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Tamvox::ui;
using TamDialog::ConfirmContent;
using TamDialog::Factory;

namespace
{
// JUCE handles X errors itself (logging instead of exiting) only in a standalone application, one
// with an application factory, as the program is. Windows made on a fresh X server without a
// window manager hit such errors, since some window-manager atoms do not exist there yet.
const bool behaveAsStandalone = []
{
    // The lambda runs during static initialisation, so the factory is in place before any test
    // makes a window. It returns no application; only the factory's presence matters here.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    { return nullptr; };
    return true;
}();

// The message loop runs in 10 ms slices until done() is true. The result is false if the timeout
// passes first. done() is checked before the first slice, so a condition that already holds
// returns true without pumping.
bool pumpUntil (std::function<bool()> done, int timeoutMs = 30000)
{
    auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

// The message loop runs for the whole time, whether or not anything is pending, so posted messages
// and timers get a turn.
void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Only direct children are searched, and the first match wins. The result is nullptr when no child
// has the name.
juce::Component* childNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* c : parent.getChildren())
        if (c->getName() == name)
            return c;
    return nullptr;
}

// The result is nullptr when there is no host at that index or when its content is not a
// ConfirmContent.
ConfirmContent* contentOf (MainComponent& main, int index)
{
    auto* host = main.getDialogHost (index);
    return host != nullptr ? dynamic_cast<ConfirmContent*> (host->getContent()) : nullptr;
}

// A long message: a sentence and a path far wider than the panel.
const juce::String longMessage =
    "Processing complete. 48 files were written, 3 were skipped as duplicates and 1 as empty. The output folder is "
    "/home/engineer/Projects/Session_2026-12-16_Strings_and_Brass/twl/Mono_Files/Overheads_and_Room_Microphones_Take_12";

// Puts a MainComponent on screen in a real window, so mouse and key events can be fed through its
// peer. The constructor returns only after the window shows, has a peer, and has been given focus.
struct Window
{
    Window()
    {
        window.setUsingNativeTitleBar (true);
        // The window fits itself to main's size but does not own it, so main stays a plain member
        // here.
        window.setContentNonOwned (&main, true);
        window.setVisible (true);
        // The timeout result is not checked; the constructor just waits for the component to show
        // and the peer to exist.
        pumpUntil ([this]
                   { return main.isShowing() && window.getPeer() != nullptr; });

        // The X focus settles after the previous test's window has gone.
        window.toFront (true);
        // This relies on the wait above having produced a peer, because getPeer() is dereferenced
        // here.
        pumpUntil ([this]
                   { return window.getPeer()->isFocused(); });
        // Pending messages get a further 100 ms before the test starts driving events.
        pump (100);
    }

    ~Window()
    {
        // The content is detached while both members still exist. The window is destroyed first,
        // as it is declared after main.
        window.clearContentComponent();
    }

    // This is valid only after the constructor has seen a peer; it dereferences without a check.
    juce::ComponentPeer& peer() { return *window.getPeer(); }

    void click (juce::Component& target)
    {
        // The target's centre is mapped into window coordinates, because the peer takes events in
        // those coordinates.
        auto centre = window.getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        clickAt (centre);
    }

    /** A press and release at this point of the window. */
    void clickAt (juce::Point<float> where)
    {
        // The three events share a point and run 10 ms apart: a move with no buttons, a
        // left-button press, then a release with no buttons. Together they form one click in
        // order.
        auto now = juce::Time::currentTimeMillis();
        auto type = juce::MouseInputSource::InputSourceType::mouse;
        peer().handleMouseEvent (type, where, {}, 0.0f, 0.0f, now);
        peer().handleMouseEvent (type, where, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, now + 10);
        peer().handleMouseEvent (type, where, {}, 0.0f, 0.0f, now + 20);
        // Work that the click posts, such as deferred deletion or focus changes, gets a short turn
        // before the caller checks the state.
        pump (20);
    }

    // main is declared before window, so it is built first and outlives the window.
    MainComponent main;
    juce::DocumentWindow window { "dialog test", juce::Colours::black, juce::DocumentWindow::allButtons };
};
}   // namespace

//==============================================================================
TEST (DialogKit, ResultIsReportedWhileTheDialogIsStillOpen)
{
    // Each case pairs the button pressed with the result it must report: confirm gives 1 and
    // cancel gives 0.
    struct Case
    {
        bool pressConfirm;
        int expected;
    };
    for (auto c : { Case { true, 1 }, Case { false, 0 } })
    {
        // Each case gets a fresh window, so the second case starts with no dialogs.
        Window w;
        std::vector<int> results;
        // -1 marks that the callback has not run yet.
        int countSeen = -1, hostsSeen = -1;

        // The callback records the dialog count and host count as they are during the call. Both
        // must still be 1, so the result is reported before the dialog is removed.
        Factory::showConfirm (&w.main, "trimwell", "Done.", "OK", "Cancel", [&] (int r)
                              {
            results.push_back (r);
            countSeen = w.main.openDialogCount.load();
            hostsSeen = w.main.getNumDialogHosts(); });

        ASSERT_EQ (w.main.getNumDialogHosts(), 1);
        EXPECT_EQ (w.main.openDialogCount.load(), 1);
        auto* content = contentOf (w.main, 0);
        ASSERT_NE (content, nullptr);
        // A SafePointer turns null when the component is deleted, which lets the test see when the
        // content goes.
        juce::Component::SafePointer<juce::Component> contentAlive (content);

        // The cast gives both branches of the conditional a common type.
        w.click (c.pressConfirm ? (juce::Component&) content->confirm : content->cancel);

        EXPECT_EQ (results, std::vector<int> { c.expected });
        EXPECT_EQ (countSeen, 1);
        EXPECT_EQ (hostsSeen, 1);
        EXPECT_EQ (w.main.openDialogCount.load(), 0);
        EXPECT_EQ (w.main.getNumDialogHosts(), 0);
        EXPECT_EQ (w.main.getTopDialogHost(), nullptr);

        // The content goes on a later turn of the message loop, not inside its own button's click.
        EXPECT_TRUE (pumpUntil ([&]
                                { return contentAlive == nullptr; }));
        // The count of dialog contents still alive drops to zero only after the deferred deletion
        // has run.
        EXPECT_EQ (w.main.getNumDialogContents(), 0);
    }
}

TEST (DialogKit, BackdropPressLeavesTheDialogOpen)
{
    // In the screenshot test MainComponent is 1128 by 840. Both points here lie on the dimmed
    // backdrop, far from the centred 480-wide panel.
    Window w;
    int results = 0;
    Factory::showConfirm (&w.main, "trimwell", "Done.", "OK", {}, [&] (int)
                          { ++results; });

    w.clickAt ({ 20.0f, 20.0f });
    w.clickAt ({ 1100.0f, 820.0f });
    EXPECT_EQ (results, 0);
    EXPECT_EQ (w.main.openDialogCount.load(), 1);

    // An empty result callback: the button still closes the dialog.
    Factory::showConfirm (&w.main, "trimwell", "Second.", {}, {}, nullptr);
    // Only the top dialog closes, so the count goes from 2 to 1 and the first dialog stays open.
    w.click (contentOf (w.main, 1)->confirm);
    EXPECT_EQ (w.main.openDialogCount.load(), 1);
}

TEST (DialogKit, NestedDialogsStackAndCloseTopFirst)
{
    Window w;
    std::vector<juce::String> results;
    Factory::showConfirm (&w.main, "first", "One.", "OK", "Cancel", [&] (int r)
                          { results.push_back ("first " + juce::String (r)); });
    Factory::showConfirm (&w.main, "second", "Two.", "OK", "Cancel", [&] (int r)
                          { results.push_back ("second " + juce::String (r)); });

    ASSERT_EQ (w.main.getNumDialogHosts(), 2);
    EXPECT_EQ (w.main.openDialogCount.load(), 2);
    auto* first = w.main.getDialogHost (0);
    auto* second = w.main.getDialogHost (1);
    EXPECT_EQ (w.main.getTopDialogHost(), second);
    // A higher child index means the second host is drawn above the first.
    EXPECT_GT (w.main.getIndexOfChildComponent (second), w.main.getIndexOfChildComponent (first));
    // Focus reaches the new top host possibly on a later turn of the loop, hence the wait.
    EXPECT_TRUE (pumpUntil ([&]
                            { return second->hasKeyboardFocus (false); }));

    w.click (contentOf (w.main, 1)->confirm);
    EXPECT_EQ (results, std::vector<juce::String> { "second 1" });
    EXPECT_EQ (w.main.openDialogCount.load(), 1);
    // After a pop, the host below becomes the top again and gets keyboard focus back.
    EXPECT_EQ (w.main.getTopDialogHost(), first);
    EXPECT_TRUE (pumpUntil ([&]
                            { return first->hasKeyboardFocus (false); }));

    w.click (contentOf (w.main, 0)->cancel);
    EXPECT_EQ (results, (std::vector<juce::String> { "second 1", "first 0" }));
    EXPECT_EQ (w.main.openDialogCount.load(), 0);
    EXPECT_EQ (w.main.getTopDialogHost(), nullptr);
}

TEST (DialogKit, TopHostCoversTheWindowAboveSaveLogAfterEveryPushAndPop)
{
    // No window here: the layering is checked on a bare MainComponent, which is never shown.
    MainComponent main;
    finishStartupSplash (main);
    auto* saveLog = childNamed (main, names::saveLogButton);
    ASSERT_NE (saveLog, nullptr);

    // The click-flash layer is always the topmost child; the top layer under it is checked here.
    auto topUnderFlash = [&main]
    {
        auto& children = main.getChildren();
        EXPECT_NE (dynamic_cast<ClickFlashOverlay*> (children.getLast()), nullptr);
        return children[children.size() - 2];
    };

    Factory::showConfirm (&main, "a", "A.", {}, {}, nullptr);
    Factory::showConfirm (&main, "b", "B.", {}, {}, nullptr);
    auto* top = main.getTopDialogHost();
    EXPECT_EQ (topUnderFlash(), top);
    // The top host, the backdrop, spans the owner's whole area.
    EXPECT_EQ (top->getBounds(), main.getLocalBounds());

    // Something brought forward behind its back goes under the dialog again at the next layout,
    // and the backdrop follows the window's size.
    saveLog->toFront (false);
    // The resize runs a layout, which must restore the order broken by toFront above and stretch
    // the backdrop to 1300 by 900.
    main.setSize (1300, 900);
    EXPECT_EQ (topUnderFlash(), top);
    EXPECT_EQ (top->getBounds(), main.getLocalBounds());
    auto* content = dynamic_cast<TamDialog::EmbeddedDialogHost*> (top)->getContent();
    // The panel stays 480 wide and is centred. For example, its x is (1300 − 480) / 2 = 410, and
    // its y is half of what is left after its own height.
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> ((1300 - 480) / 2, (900 - content->getHeight()) / 2, 480, content->getHeight()));

    // Popping restores the one below, then SAVE LOG on top.
    TamDialog::dismissDialogHost (main, top);
    // Popping the top host must bring host 0 back to the top layer, not leave SAVE LOG there.
    EXPECT_EQ (topUnderFlash(), main.getDialogHost (0));
    TamDialog::dismissDialogHost (main, main.getDialogHost (0));
    EXPECT_EQ (topUnderFlash(), saveLog);
}

TEST (DialogKit, KeysInsideADialogNeverReachTheWindowBehind)
{
    Window w;

    // Every button behind the dialog counts its clicks.
    int clicksBehind = 0;
    // Only direct children of main are covered. Each button is enabled so that a stray key could
    // trigger it, and every trigger is counted.
    for (auto* c : w.main.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (c))
        {
            button->setEnabled (true);
            button->onClick = [&]
            { ++clicksBehind; };
        }

    Factory::showConfirm (&w.main, "trimwell", "Done.", "OK", "Cancel", [] (int) {});
    auto* host = w.main.getTopDialogHost();
    // An ASSERT stops the test here, because feeding keys without focus in the dialog would prove
    // nothing.
    ASSERT_TRUE (pumpUntil ([&]
                            { return host->hasKeyboardFocus (false); }));

    // Typed quickly: each key straight after the one before, without a turn of the loop between.
    using K = juce::KeyPress;
    const K shiftTab (K::tabKey, juce::ModifierKeys::shiftModifier, 0);
    // Tab and Shift+Tab try to move focus out of the dialog. Return and Space would then press
    // whatever has focus. Escape is tried first in the last sequence; the dialog must stay open
    // through it.
    const std::vector<std::vector<K>> sequences = {
        { K (K::tabKey), K (K::returnKey) },
        { K (K::tabKey), K (K::tabKey), K (K::spaceKey) },
        { shiftTab, K (K::returnKey) },
        { shiftTab, shiftTab, K (K::spaceKey) },
        { K (K::escapeKey), K (K::tabKey), K (K::returnKey) },
    };
    for (auto& keys : sequences)
    {
        for (auto& key : keys)
        {
            // Focus is checked before each key, with no loop turn in between, so focus that
            // escapes only briefly is still caught.
            EXPECT_TRUE (host->hasKeyboardFocus (false)) << key.getTextDescription();
            w.peer().handleKeyPress (key);
        }
        // After each sequence, deferred focus changes get to run. The dialog must then hold the
        // focus again.
        pump (30);
        EXPECT_TRUE (pumpUntil ([&]
                                { return host->hasKeyboardFocus (false); }));
    }
    EXPECT_EQ (clicksBehind, 0);
    // No key closed the dialog either: Return, Space and Escape all left it open.
    EXPECT_EQ (w.main.openDialogCount.load(), 1);

    // Clicking inside the panel keeps the keyboard in the dialog too.
    w.click (*contentOf (w.main, 0));
    w.peer().handleKeyPress (K (K::tabKey));
    w.peer().handleKeyPress (K (K::returnKey));
    pump (20);
    EXPECT_EQ (clicksBehind, 0);
    EXPECT_EQ (w.main.openDialogCount.load(), 1);
}

//==============================================================================
TEST (ConfirmContent, HeightFollowsTheMessage)
{
    juce::String medium;
    // Six sentences that must wrap to several lines at the panel's text width.
    for (int i = 0; i < 6; ++i)
        medium << "Line of the message that is long enough to wrap on the panel. ";

    juce::String words, oneWord;
    // Spaced tokens of at least 5000 characters in all: far more lines than the message area can
    // show.
    while (words.length() < 5000)
        words << "/Volumes/Session/Take " << words.length() << " ";
    // A single word of at least 5000 characters with no spaces, so it can only fit if the layout
    // breaks it.
    while (oneWord.length() < 5000)
        oneWord << "Overheads_Room_Take_" << oneWord.length();

    struct Case
    {
        const char* what;
        juce::String message;
    };
    for (auto& c : { Case { "short", "Done." }, Case { "medium", medium }, Case { "very long", words }, Case { "one long word", oneWord },
                     Case { "long path", longMessage } })
    {
        // No host is involved. The unique_ptr owns the content and deletes it at the end of each
        // case.
        std::unique_ptr<ConfirmContent> content (TamDialog::makeConfirmContent ("trimwell", c.message, "OK", "CANCEL"));
        // The text width is 452, the panel's 480 less 14 on each side, matching the message bounds
        // checked in HeaderTitleAndButtons.
        const int h = measureMessageHeight (content->message, 452);
        const int H = content->getHeight();
        EXPECT_EQ (content->getWidth(), 480) << c.what;
        // The panel height is h + 112, clamped to 180…360. A 100 px message gives 212. Both ends
        // meet smoothly: 68 + 112 = 180 and 248 + 112 = 360.
        EXPECT_EQ (H, h < 68 ? 180 : h < 248 ? h + 112
                                             : 360)
            << c.what;

        content->resized();
        const int area = content->message.getHeight();
        // The message area is h clamped to 68…248. For example, h = 300 gives a 248 area that
        // scrolls.
        EXPECT_EQ (area, h < 68 ? 68 : h < 248 ? h
                                               : 248)
            << c.what;
        // The scrollbar shows only when the text is taller than the largest area. At exactly 248
        // it stays hidden.
        EXPECT_EQ (content->message.getScrollBar().isVisible(), h > 248) << c.what;

        // Every line fits the text width: long words are broken, nothing is clipped sideways.
        juce::TextLayout layout;
        layoutMessage (layout, content->message, content->message.getWidth());
        for (auto& line : layout)
            EXPECT_LE (line.getLineBoundsX().getLength(), (float) (content->message.getWidth() - 14) + 0.5f) << c.what;
    }

    // The expected classes are really exercised.
    auto heightFor = [] (const juce::String& m)
    {
        std::unique_ptr<ConfirmContent> content (TamDialog::makeConfirmContent ("t", m, {}, {}));
        return measureMessageHeight (content->message, 452);
    };
    EXPECT_LT (heightFor ("Done."), 68);
    EXPECT_GE (heightFor (medium), 68);
    EXPECT_LT (heightFor (medium), 248);
    EXPECT_GT (heightFor (oneWord), 248);
    // The part before the path plus more than 30 px: the path wraps onto extra lines instead of
    // running off the side.
    EXPECT_GT (heightFor (longMessage), heightFor (longMessage.upToFirstOccurrenceOf (" /home", false, false)) + 30);
}

TEST (ConfirmContent, LongMessageScrollsByTheWheelAndStopsAtBothEnds)
{
    juce::String words;
    while (words.length() < 5000)
        words << "Session take " << words.length() << " was written. ";

    std::unique_ptr<ConfirmContent> content (TamDialog::makeConfirmContent ("trimwell", words, "OK", {}));
    auto& message = content->message;
    ASSERT_TRUE (message.getScrollBar().isVisible());
    // The scrollbar is 10 px wide and flush with the message's right edge.
    EXPECT_EQ (message.getScrollBar().getX(), message.getWidth() - 10);

    // Sends a wheel event at (10, 10) straight to the message and returns the scroll position
    // afterwards. A negative deltaY scrolls down.
    auto wheel = [&] (float deltaY, bool smooth)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        details.isSmooth = smooth;
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        juce::MouseEvent e (source, { 10.0f, 10.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &message, &message,
                            juce::Time::getCurrentTime(), { 10.0f, 10.0f }, juce::Time::getCurrentTime(), 0, false);
        message.mouseWheelMove (e, details);
        return message.getScrollBar().getCurrentRangeStart();
    };

    // The expected values imply 140 px per unit of delta for a stepped wheel and 512 for a smooth
    // one. From 0, −0.5 gives 70, then −0.25 smooth adds 128 to reach 198, and +0.1 stepped takes
    // back 14, leaving 184.
    EXPECT_NEAR (wheel (-0.5f, false), 70.0, 1e-3);
    EXPECT_NEAR (wheel (-0.25f, true), 198.0, 1e-3);
    EXPECT_NEAR (wheel (0.1f, false), 184.0, 1e-3);
    // A large upward delta stops at the top rather than going negative.
    EXPECT_NEAR (wheel (10.0f, false), 0.0, 1e-3);

    // The largest start is the content height less the visible height.
    const double end = message.getScrollBar().getMaximumRangeLimit() - message.getHeight();
    EXPECT_GT (end, 1000.0);
    EXPECT_NEAR (wheel (-1000.0f, false), end, 1e-3);

    // New text starts at the top again.
    message.setText (words + "!", juce::dontSendNotification);
    EXPECT_DOUBLE_EQ (message.getScrollBar().getCurrentRangeStart(), 0.0);

    // A short message ignores the wheel.
    std::unique_ptr<ConfirmContent> small (TamDialog::makeConfirmContent ("t", "Done.", {}, {}));
    EXPECT_FALSE (small->message.getScrollBar().isVisible());
}

TEST (ConfirmContent, HeaderTitleAndButtons)
{
    // A null cancelShown means the cancel button must be hidden. The x values are the button
    // positions inside the 480-wide panel.
    struct Case
    {
        const char* confirmText;
        const char* cancelText;
        const char* confirmShown;
        const char* cancelShown;
        int confirmX, cancelX;
    };
    // One button is centred at (480 − 128) / 2 = 176. Two buttons sit at 102 and 250 with a 20 px
    // gap, leaving 102 px on each side. Texts are shown in upper case, an empty confirm text
    // becomes OK, and an empty cancel text hides cancel.
    for (auto c : { Case { "ok", "", "OK", nullptr, 176, 0 }, Case { "", "", "OK", nullptr, 176, 0 },
                    Case { "Replace", "keep both", "REPLACE", "KEEP BOTH", 102, 250 }, Case { "Yes", "No", "YES", "NO", 102, 250 } })
    {
        std::unique_ptr<ConfirmContent> content (TamDialog::makeConfirmContent ("A title", "Done.", c.confirmText, c.cancelText));
        const int H = content->getHeight();
        EXPECT_EQ (content->confirm.getButtonText(), c.confirmShown);
        // Each button is 128 by 32. Its top is 44 px above the panel's bottom, so 12 px remain
        // below it.
        EXPECT_EQ (content->confirm.getBounds(), juce::Rectangle<int> (c.confirmX, H - 44, 128, 32));
        // With no keyboard focus on the buttons, Tab cannot land on them, which the key test
        // depends on.
        EXPECT_FALSE (content->confirm.getWantsKeyboardFocus());
        EXPECT_EQ (content->cancel.isVisible(), c.cancelShown != nullptr);
        if (c.cancelShown != nullptr)
        {
            EXPECT_EQ (content->cancel.getButtonText(), c.cancelShown);
            EXPECT_EQ (content->cancel.getBounds(), juce::Rectangle<int> (c.cancelX, H - 44, 128, 32));
        }
    }

    // The title follows the header text directly and takes the rest of the line.
    std::unique_ptr<ConfirmContent> content (TamDialog::makeConfirmContent ("trimwell", "Done.", {}, {}));
    EXPECT_EQ (content->header.getText(), "Tamvox  |");
    EXPECT_EQ (content->title.getText(), "trimwell");
    const int tw = TamDialog::headerTextWidth ("Tamvox  |", montserratBold (16.0f));
    EXPECT_GT (tw, 60);
    EXPECT_EQ (content->header.getBounds(), juce::Rectangle<int> (12, 6, tw, 28));
    // The title starts where the header text ends and stops at 468, which is 12 px short of the
    // panel's right edge.
    EXPECT_EQ (content->title.getBounds(), juce::Rectangle<int> (12 + tw, 6, 456 - tw, 28));
    // With a short message the area keeps its 68 px minimum.
    EXPECT_EQ (content->message.getBounds(), juce::Rectangle<int> (14, 46, 452, 68));
    EXPECT_TRUE (content->header.getFont().getTypefaceStyle().containsIgnoreCase ("bold"));
}

TEST (BarButton, HoverFadesInAQuarterSecondAndPressShowsTheAccent)
{
    struct Case
    {
        float start, target;
        double ms, expected;
    };
    // The cases fit a 250 ms smoothstep, 3t² − 2t³. At 62.5 ms, t = 0.25 gives 0.15625 of the way,
    // so going from 1 towards 0 leaves 0.84375. At 125 ms it is exactly halfway, and past 250 ms
    // the value stays at the target.
    for (auto c : { Case { 0, 1, 0, 0 }, Case { 0, 1, 125, 0.5 }, Case { 0, 1, 250, 1 }, Case { 0, 1, 900, 1 }, Case { 1, 0, 62.5, 0.84375 },
                    Case { 0.5f, 0, 250, 0 } })
        EXPECT_NEAR (TamDialog::BarButton::hoverAt (c.start, c.target, c.ms), c.expected, 1e-6) << c.ms;

    // With no hover the fill is opaque dark grey; with full hover it is the accent colour.
    EXPECT_EQ (TamDialog::BarButton::fillForAmount (0.0f).getARGB(), 0xff2d2d2d);
    EXPECT_EQ (TamDialog::BarButton::fillForAmount (1.0f).getARGB(), accentColour.getARGB());

    // A press shows the full accent at once; the hover level then fades in by the clock.
    TamDialog::BarButton button ("OK");
    button.setButtonText ("OK");
    button.setSize (128, 32);
    juce::Image image (juce::Image::ARGB, 128, 32, true);
    {
        juce::Graphics g (image);
        // Pressed without hover, the pressed state alone must paint the accent. The point (4, 16)
        // is near the left edge at mid-height.
        button.paintButton (g, false, true);
    }
    EXPECT_EQ (image.getPixelAt (4, 16).getARGB(), accentColour.getARGB());
}

//==============================================================================
TEST (DialogKitLifetime, DismissingTwiceAndClosingLateTouchNothing)
{
    Window w;
    int results = 0;
    Factory::showConfirm (&w.main, "trimwell", "Done.", "OK", "Cancel", [&] (int)
                          { ++results; });
    auto* host = w.main.getTopDialogHost();
    // A copy of the confirm button's close function is kept so it can be called after its content
    // is gone.
    auto lateClose = contentOf (w.main, 0)->confirm.onClick;

    // Dismissing reports no result, and a repeated or null host is ignored.
    TamDialog::dismissDialogHost (w.main, host);
    TamDialog::dismissDialogHost (w.main, host);
    TamDialog::dismissDialogHost (w.main, nullptr);
    EXPECT_EQ (w.main.openDialogCount.load(), 0);
    EXPECT_EQ (results, 0);

    // After the content has gone, its close function reports nothing and dismisses nothing.
    ASSERT_TRUE (pumpUntil ([&]
                            { return w.main.getNumDialogContents() == 0; }));
    // A new live dialog gives the stale close function something it could wrongly dismiss. The
    // count must stay 1.
    Factory::showConfirm (&w.main, "other", "Still open.", "OK", {}, nullptr);
    lateClose();
    EXPECT_EQ (results, 0);
    EXPECT_EQ (w.main.openDialogCount.load(), 1);

    // No owner, or no content: no dialog at all.
    bool made = false;
    Factory::showConfirm (nullptr, "t", "m", {}, {}, [&] (int)
                          { made = true; });
    // With no owner, the content factory is not even called, so made stays false.
    Factory::showOwnedContent<juce::Component> (
        nullptr, [&]
        { made = true; return new juce::Component(); },
        nullptr, nullptr);
    // A factory that returns null adds no host, so only the dialog opened above remains.
    Factory::showOwnedContent<juce::Component> (
        &w.main, []
        { return (juce::Component*) nullptr; },
        nullptr, nullptr);
    EXPECT_FALSE (made);
    EXPECT_EQ (w.main.getNumDialogHosts(), 1);
}

TEST (DialogKitLifetime, ContentWithoutSizeIsCentredAt640By384)
{
    MainComponent main;
    Factory::showOwnedContent<juce::Component> (
        &main, []
        { return new juce::Component(); },
        nullptr, nullptr);
    auto* host = main.getDialogHost (0);
    ASSERT_NE (host, nullptr);
    // A content of zero size is given 640 by 384 and centred in the 1128 by 840 main component:
    // (1128 − 640) / 2 = 244 and (840 − 384) / 2 = 228.
    EXPECT_EQ (host->getContent()->getBounds(), juce::Rectangle<int> (244, 228, 640, 384));
    EXPECT_EQ (main.getNumDialogContents(), 1);
}

TEST (DialogKitLifetime, WindowClosingWithDialogsOpenDeletesThemWithoutResults)
{
    int results = 0;
    juce::Component::SafePointer<juce::Component> first, second;
    {
        MainComponent main;
        Factory::showConfirm (&main, "a", "A.", "OK", "Cancel", [&] (int)
                              { ++results; });
        Factory::showConfirm (&main, "b", "B.", "OK", "Cancel", [&] (int)
                              { ++results; });
        first = contentOf (main, 0);
        second = contentOf (main, 1);
        ASSERT_TRUE (first != nullptr && second != nullptr);
    }
    // Destroying the owner deletes open contents at once, not on a later turn.
    EXPECT_EQ (first, nullptr);
    EXPECT_EQ (second, nullptr);
    // Posted messages get a chance to run, and none of them may report a result.
    pump (50);
    EXPECT_EQ (results, 0);

    // A dialog closed just before the window goes: its content goes with the window, and the
    // deletion posted for it finds nothing left to do.
    {
        MainComponent main;
        Factory::showConfirm (&main, "a", "A.", "OK", {}, [&] (int)
                              { ++results; });
        first = contentOf (main, 0);
        // Calling the close function directly reports the result at once, while the content's
        // deletion is left for a later turn.
        contentOf (main, 0)->confirm.onClick();
        EXPECT_EQ (results, 1);
        EXPECT_NE (first, nullptr);
    }
    // The owner's destruction already took the content, so the posted deletion runs with nothing
    // left.
    EXPECT_EQ (first, nullptr);
    pump (50);
}

TEST (DialogKitLifetime, AnyOwnerHoldingAStackWorksWithoutTheWindow)
{
    // The kit needs nothing of the main window: a plain component that holds a stack will do.
    struct PlainOwner : juce::Component, TamDialog::DialogOwner
    {
        PlainOwner() { setSize (600, 400); }
        TamDialog::DialogStack& getDialogStack() noexcept override { return stack; }

        // This counter is declared before the stack, so it is initialised before the stack that
        // increments it.
        int layerRestores = 0;
        TamDialog::DialogStack stack { *this, [this]
                                       { ++layerRestores; } };
    };

    std::vector<int> results;
    juce::Component::SafePointer<juce::Component> firstContent;
    std::function<void()> lateClose;
    {
        PlainOwner owner;
        Factory::showConfirm (&owner, "a", "A.", "OK", {}, [&] (int r)
                              { results.push_back (r); });
        Factory::showConfirm (&owner, "b", "B.", "OK", "Cancel", [&] (int r)
                              { results.push_back (10 + r); });
        // The restore callback runs once per push: two dialogs give 2.
        EXPECT_EQ (owner.layerRestores, 2);
        EXPECT_EQ (owner.stack.openDialogCount.load(), 2);
        ASSERT_EQ (owner.stack.getNumHosts(), 2);
        EXPECT_EQ (owner.stack.getTopHost(), owner.stack.getHost (1));
        EXPECT_EQ (owner.stack.getTopHost()->getBounds(), owner.getLocalBounds());
        EXPECT_EQ (owner.getChildren().getLast(), owner.stack.getTopHost());

        // The top dialog's cancel: its result, then the one below is the top again.
        dynamic_cast<ConfirmContent*> (owner.stack.getHost (1)->getContent())->cancel.triggerClick();
        pump (20);
        // The second dialog's callback adds 10, and cancel gives 0, so the result is 10.
        EXPECT_EQ (results, std::vector<int> { 10 });
        // The pop restores layers a third time.
        EXPECT_EQ (owner.layerRestores, 3);
        EXPECT_EQ (owner.stack.openDialogCount.load(), 1);
        EXPECT_EQ (owner.stack.getTopHost(), owner.stack.getHost (0));

        // The owner goes with a dialog still open: no result, and its content goes with it.
        firstContent = owner.stack.getHost (0)->getContent();
        ASSERT_NE (firstContent, nullptr);
        lateClose = dynamic_cast<ConfirmContent*> (firstContent.getComponent())->confirm.onClick;
    }
    EXPECT_EQ (firstContent, nullptr);

    // Its button's close function, called after the owner has gone, does nothing.
    lateClose();
    pump (50);
    EXPECT_EQ (results, std::vector<int> { 10 });
}

//==============================================================================
TEST (DialogScreenshot, ConfirmDialogOverTheDimmedWindow)
{
    MainComponent main;
    // The snapshot taken before the dialog opens is the reference for the dimming check.
    auto before = main.createComponentSnapshot (main.getLocalBounds(), true, 1.0f);

    Factory::showConfirm (&main, "trimwell", longMessage, "OK", "Cancel", nullptr);
    auto* content = contentOf (main, 0);
    ASSERT_NE (content, nullptr);
    auto image = main.createComponentSnapshot (main.getLocalBounds(), true, 1.0f);

    // The image is saved before the checks, so it stays available even when a check below fails.
    ASSERT_TRUE (testsupport::saveArtefact (image, "dialog-confirm.png"));

    // Outside the panel and its shadows the window is dimmed to about half.
    for (auto p : { juce::Point<int> (20, 20), juce::Point<int> (60, 760), juce::Point<int> (1100, 400) })
    {
        auto was = before.getPixelAt (p.x, p.y), now = image.getPixelAt (p.x, p.y);
        for (auto [a, b] : { std::pair (was.getRed(), now.getRed()), std::pair (was.getGreen(), now.getGreen()),
                             std::pair (was.getBlue(), now.getBlue()) })
            EXPECT_NEAR ((int) b, (int) a / 2, 2) << p.toString();
    }

    // The panel is centred and dark, with both buttons in the dark grey fill.
    auto panel = content->getBounds();
    // The panel's centre is the centre of the 1128 by 840 component.
    EXPECT_EQ (panel.getCentre().x, 1128 / 2);
    EXPECT_EQ (panel.getCentreY(), 840 / 2);
    EXPECT_LT (image.getPixelAt (panel.getX() + 6, panel.getCentreY()).getBrightness(), 0.12f);
    for (auto* b : { &content->confirm, &content->cancel })
        EXPECT_EQ (image.getPixelAt (panel.getX() + b->getX() + 4, panel.getY() + b->getY() + 16).getARGB(), 0xff2d2d2du);

    // The header and the button captions are drawn: light ink in their areas.
    auto inkIn = [&] (juce::Rectangle<int> r)
    {
        int ink = 0;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                ink += image.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;
        return ink;
    };
    EXPECT_GT (inkIn (content->header.getBounds() + panel.getPosition()), 40);
    // Only the first 80 px of the title are counted, where a short title's text lies.
    EXPECT_GT (inkIn (content->title.getBounds().withWidth (80) + panel.getPosition()), 40);
    EXPECT_GT (inkIn (content->confirm.getBounds() + panel.getPosition()), 10);
    EXPECT_GT (inkIn (content->cancel.getBounds() + panel.getPosition()), 10);

    // The long path wraps: ink on several lines of the message, none past its text width.
    auto message = content->message.getBounds() + panel.getPosition();
    int linesWithInk = 0;
    // The message is scanned in 4 px bands. More than 8 bands with ink shows that the text wrapped
    // over several lines.
    for (int y = message.getY(); y < message.getBottom(); y += 4)
        linesWithInk += inkIn ({ message.getX(), y, message.getWidth(), 4 }) > 0 ? 1 : 0;
    EXPECT_GT (linesWithInk, 8);
    // The rightmost 13 px lie inside the 14 kept free of text, so they must hold no light ink.
    EXPECT_EQ (inkIn ({ message.getRight() - 13, message.getY(), 13, message.getHeight() }), 0);
}
