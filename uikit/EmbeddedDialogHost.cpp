/*
 * Shows a content it does not own over a dimmed backdrop and centres it on every resize. Backdrop
 * presses go to a TamModalContent's hook, and focus-moving keys are swallowed. The constructor
 * registers with the desktop for focus changes and the destructor removes it again, so the
 * keyboard is pulled back only while this is the top host of its window.
 */
#include "uikit/EmbeddedDialogHost.h"

#include "uikit/TamModalContent.h"

namespace TamDialog
{
EmbeddedDialogHost::EmbeddedDialogHost (juce::Component* contentToShow)
    : content (contentToShow)
{
    setOpaque (false);
    setInterceptsMouseClicks (true, true);
    setMouseClickGrabsKeyboardFocus (false);

    if (content != nullptr)
        addAndMakeVisible (content);

    setWantsKeyboardFocus (true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

EmbeddedDialogHost::~EmbeddedDialogHost()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    // The look-and-feel, when installed, belongs to the content, which outlives the host.
    setLookAndFeel (nullptr);
}

void EmbeddedDialogHost::mouseDown (const juce::MouseEvent& e)
{
    // The press is converted into host coordinates, the space of the content's bounds, before the
    // inside test.
    if (content == nullptr || content->getBounds().contains (e.getEventRelativeTo (this).getPosition()))
        return;

    if (auto* modal = dynamic_cast<TamModalContent*> (content))
        modal->backdropClicked();
}

void EmbeddedDialogHost::paint (juce::Graphics& g)
{
    if (fade <= 0.001f)
        return;

    // With fade at 1.0, roundToInt gives 128; jmin keeps larger fades within a byte.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (fade * 128.0f))));
}

void EmbeddedDialogHost::resized()
{
    if (content == nullptr)
        return;

    int w = content->getWidth(), h = content->getHeight();
    if (w < 1)
        w = 640;
    if (h < 1)
        h = 384;

    // For example, a 1000 x 800 host and a 640 x 384 content give a top-left of (180, 208) plus
    // slide.
    content->setBounds ((getWidth() - w) / 2, (getHeight() - h) / 2 + slide, w, h);
}

bool EmbeddedDialogHost::isTopDialog() const
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return false;

    // Children are scanned from the frontmost down; the first dialog host met decides.
    for (int i = parent->getNumChildComponents(); --i >= 0;)
        if (auto* host = dynamic_cast<EmbeddedDialogHost*> (parent->getChildComponent (i)))
            return host == this;

    return false;
}

void EmbeddedDialogHost::globalFocusChanged (juce::Component* focused)
{
    if (focused == nullptr || focused == this || isParentOf (focused) || ! isShowing())
        return;

    // Another window (a chooser, a menu) may have the keyboard; only this window is kept.
    if (focused->getTopLevelComponent() != getTopLevelComponent() || ! isTopDialog())
        return;

    grabKeyboardFocus();
}

bool EmbeddedDialogHost::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    return code == juce::KeyPress::tabKey || code == juce::KeyPress::returnKey
           || code == juce::KeyPress::spaceKey || code == juce::KeyPress::escapeKey;
}
}   // namespace TamDialog
