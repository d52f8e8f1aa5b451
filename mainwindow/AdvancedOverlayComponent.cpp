// The advanced settings overlay.

#include "mainwindow/AdvancedOverlayComponent.h"

#include "mainwindow/AdvancedOverlayLayout.h"
#include "uikit/AnimationCurves.h"
#include "uikit/ComponentNames.h"
#include "uikit/ControlStyle.h"
#include "uikit/PanelMetrics.h"
#include "uikit/EmbeddedFonts.h"
#include "uikit/Palette.h"
#include "uikit/ProductVersion.h"
#include "uikit/ShadowedPanel.h"

using namespace Tamvox::ui;

//==============================================================================
bool ValueLabelFade::step (juce::uint32 nowMs)
{
    // Each phase times itself from phaseStart, which every phase change resets; the result says
    // whether the label still needs timer ticks, and it is false only in the default (hidden)
    // case.
    auto elapsed = animation::elapsedMs (phaseStart, nowMs);
    switch (phase)
    {
        case fadingIn:
        {
            // Fades from the level the fade began at, not from zero: with startLevel 0.4 and half
            // of fadeInMs gone, the level is 0.4 + 0.6 × 0.5 = 0.7.
            auto t = animation::progressOf (elapsed, fadeInMs);
            level = juce::jlimit (0.0f, 1.0f, startLevel + (1.0f - startLevel) * t);
            if (t >= 1.0f)
            {
                phase = shown;
                level = 1.0f;
            }
            return true;
        }
        // Shown keeps the timer running without change until a mouse up moves the fade into
        // holding.
        case shown:
            level = 1.0f;
            return true;
        // The level stays where it is for holdMs, then the fade out starts from that level with a
        // fresh start time.
        case holding:
            level = juce::jlimit (0.0f, 1.0f, level);
            if (elapsed >= (juce::uint32) holdMs)
            {
                phase = fadingOut;
                phaseStart = nowMs;
                startLevel = level;
            }
            return true;
        case fadingOut:
        {
            // Scales the starting level down towards zero: from 1.0, a quarter of fadeOutMs gone
            // leaves 0.75.
            auto t = animation::progressOf (elapsed, fadeOutMs);
            level = juce::jlimit (0.0f, 1.0f, (1.0f - t) * startLevel);
            if (t >= 1.0f)
            {
                phase = hidden;
                level = 0.0f;
            }
            return true;
        }
        // Nothing is left to animate, so the caller may stop its timer.
        default:
            level = 0.0f;
            return false;
    }
}

//==============================================================================
AdvancedOverlayComponent::AdvancedOverlayComponent (juce::Label& corrLabelIn, juce::Slider& corrSliderIn,
                                                    juce::Label& sideMidLabelIn, juce::Slider& sideMidSliderIn,
                                                    juce::Label& chunkLabelIn, juce::Slider& chunkSliderIn,
                                                    juce::Label& panLabelIn, juce::Slider& panSliderIn,
                                                    std::function<void()> onCloseIn)
    : onClose (std::move (onCloseIn)),
      corrLabel (corrLabelIn), corrSlider (corrSliderIn),
      sideMidLabel (sideMidLabelIn), sideMidSlider (sideMidSliderIn),
      chunkLabel (chunkLabelIn), chunkSlider (chunkSliderIn),
      panLabel (panLabelIn), panSlider (panSliderIn)
{
    // The overlay takes clicks itself, including those on the dimmed backdrop outside the panel,
    // which mouseDown turns into a close.
    setInterceptsMouseClicks (true, true);

    closeButton.setName ("Close");
    addAndMakeVisible (closeButton);
    closeButton.setName (names::advancedCloseButton);
    closeButton.setButtonText ("CLOSE");
    setButtonStyle (closeButton, ButtonStyle::quietFill);
    // This handler only calls onClose; a null callback is ignored.
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };

    // The name labels and sliders come in by reference and are only parented and placed here, not
    // owned.
    for (auto* c : std::initializer_list<juce::Component*> { &corrLabel, &corrSlider, &sideMidLabel, &sideMidSlider,
                                                             &chunkLabel, &chunkSlider, &panLabel, &panSlider })
        addAndMakeVisible (c);

    struct Row
    {
        juce::ToggleButton& toggle;
        HoverToggleLabel& caption;
        const char* text;
        bool initial;
    };
    // preserveOriginalFormat comes last: its long caption is never squeezed.
    const Row rows[] = {
        { appendMono, appendMonoCaption, "Append _MONO", false },
        { detectDupEmpty, detectDupEmptyCaption, "Detect duplicates and empty files", true },
        { detectClipped, detectClippedCaption, "Detect clipped files", true },
        { includeSubfolders, includeSubfoldersCaption, "Scan and process subfolders", true },
        { joinLRMonoPairs, joinLRMonoPairsCaption, "Join L/R mono pairs", false },
        { stripSilentStereoSide, stripSilentStereoSideCaption, "Strip silent stereo side", false },
        { preserveOriginalFormat, preserveOriginalFormatCaption, "Preserve original format (off: convert to WAV)", true },
    };
    // Sets each toggle's starting state without notification and keeps it out of keyboard focus,
    // then hands its caption the toggle and text.
    auto buildRow = [this] (const Row& row)
    {
        row.toggle.setToggleState (row.initial, juce::dontSendNotification);
        row.toggle.setWantsKeyboardFocus (false);
        addAndMakeVisible (row.toggle);
        hoverCaption::configure (row.caption, row.toggle, row.text);
        // The overlay's captions flash as plain labels do, square.
        setFlashShape (row.caption, { 0.0f, metrics::outlineInset });
        addAndMakeVisible (row.caption);
    };
    // Only the first six rows here; the seventh is added after the value labels.
    for (size_t i = 0; i < 6; ++i)
        buildRow (rows[i]);

    // The value labels come after the first six rows in the child order, so they paint above those
    // rows.
    buildValueLabels();

    // Listening to each slider and its children (the true flag) routes their presses, drags and
    // releases to this overlay's mouse handlers, which drive the value labels.
    for (auto* s : { &corrSlider, &sideMidSlider, &chunkSlider, &panSlider })
        s->addMouseListener (this, true);

    // Every switch reports through onOptionChanged, which may be left null.
    for (size_t i = 0; i < 6; ++i)
        rows[i].toggle.onClick = [this]
        {
            if (onOptionChanged)
                onOptionChanged();
        };

    // The last row is added after the value labels, so it lies above them in the child order.
    buildRow (rows[6]);
    preserveOriginalFormatCaption.setMinimumHorizontalScale (1.0f);
    preserveOriginalFormat.onClick = [this]
    {
        if (onOptionChanged)
            onOptionChanged();
    };

    buildVersionLabel();

    // Built hidden, with every child already in place.
    setVisible (false);
}

void AdvancedOverlayComponent::buildValueLabels()
{
    // Added fully transparent: a value label shows only while its slider is used.
    for (auto& label : valueLabels)
    {
        // Value labels never take the mouse, so a press on them reaches what lies beneath.
        label.setInterceptsMouseClicks (false, false);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setJustificationType (juce::Justification::centredRight);
        label.setFont (montserratMedium (metrics::textHeight));
        label.setVisible (false);
        label.setAlpha (0.0f);
    }
    // Added in a second pass, once every label is fully set up.
    for (auto& label : valueLabels)
        addAndMakeVisible (label);
}

void AdvancedOverlayComponent::buildVersionLabel()
{
    // The version text takes no clicks.
    versionLabel.setInterceptsMouseClicks (false, false);
    versionLabel.setText (juce::String ("trimwell v") + Tamvox::ui::productVersion, juce::dontSendNotification);
    versionLabel.setColour (juce::Label::textColourId, accentColour);
    versionLabel.setFont (montserratMedium (metrics::textHeight));
    // No border, so right justification puts the text flush with the right edge of its bounds.
    versionLabel.setBorderSize ({});
    versionLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (versionLabel);
}

AdvancedOverlayComponent::~AdvancedOverlayComponent()
{
    // The sliders are not owned by the overlay and may outlive it; without this they would keep
    // calling a destroyed listener.
    for (auto* s : { &corrSlider, &sideMidSlider, &chunkSlider, &panSlider })
        s->removeMouseListener (this);
}

std::array<juce::ToggleButton*, 7> AdvancedOverlayComponent::switches()
{
    // preserveOriginalFormat comes first here; switchCaptions keeps the same order, so one index
    // names a switch and its caption.
    return { &preserveOriginalFormat, &appendMono, &detectDupEmpty, &detectClipped,
             &includeSubfolders, &joinLRMonoPairs, &stripSilentStereoSide };
}

std::array<juce::Label*, 7> AdvancedOverlayComponent::switchCaptions()
{
    return { &preserveOriginalFormatCaption, &appendMonoCaption, &detectDupEmptyCaption, &detectClippedCaption,
             &includeSubfoldersCaption, &joinLRMonoPairsCaption, &stripSilentStereoSideCaption };
}

juce::Slider& AdvancedOverlayComponent::slider (SliderIndex which)
{
    juce::Slider* sliders[] = { &corrSlider, &sideMidSlider, &chunkSlider, &panSlider };
    // Any index past pan, numSliders included, is clamped to the pan slider rather than read out
    // of range.
    return *sliders[juce::jlimit (0, (int) pan, (int) which)];
}

//==============================================================================
juce::String AdvancedOverlayComponent::valueText (SliderIndex which, double value)
{
    switch (which)
    {
        case correlation:
            // A rounded percentage, so 0.987 reads 99%; side/mid below shows whole decibels, so
            // -49.96 reads -50dB.
            return juce::String (juce::roundToInt (value * 100.0)) + "%";
        case sideMid:
            return juce::String (juce::roundToInt (value)) + "dB";
        case chunk:
            // Two decimals, so 3 reads 3.00s.
            return juce::String (value, 2) + "s";
        case pan:
        {
            // Whole decibels, with anything below 1 after rounding shown as OFF: 0.4 gives OFF,
            // and 6.2 gives 6dB.
            auto n = juce::roundToInt (value);
            return n < 1 ? juce::String ("OFF") : juce::String (n) + "dB";
        }
        case numSliders:
        default:
            // numSliders and any other value give an empty string.
            return {};
    }
}

double AdvancedOverlayComponent::defaultValue (SliderIndex which)
{
    // Listed in SliderIndex order; pan's 0 shows as OFF through valueText.
    const double defaults[] = { 0.99, -50.0, 3.0, 0.0 };
    return defaults[juce::jlimit (0, (int) pan, (int) which)];
}

void AdvancedOverlayComponent::configureSlider (SliderIndex which, juce::Label& nameLabel, juce::Slider& s)
{
    struct Setup
    {
        const char* text;
        const char* name;
        double minimum, maximum, interval;
    };
    // Each setup gives the name text, the component name and the range, in SliderIndex order; each
    // default from defaultValue lies inside its range.
    const Setup setups[] = {
        { "Correlation threshold", names::advancedCorrSlider, 0.5, 0.99, 0.0001 },
        { "Mid/Side trigger", names::advancedSideMidSlider, -90.0, -1.0, 0.1 },
        { "Chunk seconds", names::advancedChunkSlider, 0.01, 10.0, 0.01 },
        { "Pan bias", names::advancedPannedMonoSlider, 0.0, 24.0, 1.0 },
    };
    // Clamped as in slider(), so an index past pan configures pan.
    auto index = juce::jlimit (0, (int) pan, (int) which);
    auto& setup = setups[index];

    nameLabel.setText (setup.text, juce::dontSendNotification);
    s.setName (setup.name);
    s.setRange (setup.minimum, setup.maximum, setup.interval);
    // The slider starts at its default, and a double click returns it there too.
    s.setValue (defaultValue ((SliderIndex) index));
    s.setDoubleClickReturnValue (true, defaultValue ((SliderIndex) index));
}

AdvancedOverlayComponent::SliderIndex AdvancedOverlayComponent::sliderOf (const juce::MouseEvent& e) const
{
    const juce::Slider* sliders[] = { &corrSlider, &sideMidSlider, &chunkSlider, &panSlider };
    // A slider counts when the event came from it or from any component inside it; the result is
    // numSliders when none matches.
    for (int i = 0; i < numSliders; ++i)
        if (e.eventComponent == sliders[i] || sliders[i]->isParentOf (e.eventComponent))
            return (SliderIndex) i;
    return numSliders;
}

void AdvancedOverlayComponent::updateValueText (SliderIndex which)
{
    // Events outside the sliders, for which sliderOf gives numSliders, change nothing.
    if (which < numSliders)
        valueLabels[(size_t) which].setText (valueText (which, slider (which).getValue()), juce::dontSendNotification);
}

void AdvancedOverlayComponent::applyLevel (SliderIndex which)
{
    auto& fade = fades[(size_t) which];
    auto& label = valueLabels[(size_t) which];
    // Clamps the level before use, then shows the label at that alpha in white.
    fade.level = juce::jlimit (0.0f, 1.0f, fade.level);
    label.setAlpha (fade.level);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setVisible (true);
}

void AdvancedOverlayComponent::showValueLabel (SliderIndex which, juce::uint32 nowMs)
{
    updateValueText (which);
    auto& fade = fades[(size_t) which];
    // Restarts the fade in from the current level, so a label caught fading out brightens from
    // where it stands instead of jumping; the timer carries it on.
    fade.phase = ValueLabelFade::fadingIn;
    fade.phaseStart = nowMs;
    fade.startLevel = fade.level;
    applyLevel (which);
    startTimer (animation::timerIntervalMs);
}

bool AdvancedOverlayComponent::resetSliderOnModifiedClick (const juce::MouseEvent& e, SliderIndex which, double value, juce::uint32 nowMs)
{
    auto& s = slider (which);
    // Returns false only when the event is not this slider's, which lets mouseDown try the next
    // one.
    if (e.eventComponent != &s && ! s.isParentOf (e.eventComponent))
        return false;

    // A disabled slider (while a START-launched preflight runs) must not change the options.
    if (! s.isEnabled())
        return true;

    // A plain single click only shows the value; an Alt click or a double click puts the slider
    // back to its default.
    if (! e.mods.isAltDown() && e.getNumberOfClicks() < 2)
    {
        showValueLabel (which, nowMs);
        return true;
    }

    // Sent synchronously, so the slider's listeners have seen the default before the label shows;
    // the label is then forced to full level at once instead of fading in.
    s.setValue (value, juce::sendNotificationSync);
    showValueLabel (which, nowMs);
    auto& fade = fades[(size_t) which];
    fade.phase = ValueLabelFade::shown;
    fade.level = 1.0f;
    applyLevel (which);
    return true;
}

//==============================================================================
void AdvancedOverlayComponent::mouseDown (const juce::MouseEvent& e)
{
    const auto now = juce::Time::getMillisecondCounter();
    // A press goes to the one slider it belongs to; the loop ends at the first slider that claims
    // it.
    for (int i = 0; i < numSliders; ++i)
        if (resetSliderOnModifiedClick (e, (SliderIndex) i, defaultValue ((SliderIndex) i), now))
            break;

    // Converted to the overlay's coordinates because the event may come from a slider; a press
    // outside the panel closes the overlay.
    if (! panelBounds.contains (e.getEventRelativeTo (this).getPosition()))
        if (onClose)
            onClose();
}

void AdvancedOverlayComponent::mouseDrag (const juce::MouseEvent& e)
{
    // Keeps the value text current during a drag; drags outside the sliders give numSliders and
    // are ignored.
    updateValueText (sliderOf (e));
}

void AdvancedOverlayComponent::mouseUp (const juce::MouseEvent& e)
{
    auto which = sliderOf (e);
    if (which == numSliders)
        return;

    // On release the label keeps its level for the hold time, counted from now, and then fades
    // out.
    auto& fade = fades[(size_t) which];
    fade.phase = ValueLabelFade::holding;
    fade.phaseStart = juce::Time::getMillisecondCounter();
    startTimer (animation::timerIntervalMs);
}

void AdvancedOverlayComponent::advanceFades (juce::uint32 nowMs)
{
    bool anyActive = false;
    for (int i = 0; i < numSliders; ++i)
    {
        auto& fade = fades[(size_t) i];
        // step is called before the or, so every fade advances on each tick, even after another
        // fade has proved active.
        anyActive = fade.step (nowMs) || anyActive;
        // A hidden label is made invisible as well as transparent; every other label takes its
        // current level.
        if (fade.phase == ValueLabelFade::hidden)
        {
            auto& label = valueLabels[(size_t) i];
            label.setAlpha (0.0f);
            label.setColour (juce::Label::textColourId, juce::Colours::white);
            label.setVisible (false);
        }
        else
        {
            applyLevel ((SliderIndex) i);
        }
    }

    // The timer stops only once every fade has reached the default (hidden) case.
    if (! anyActive)
        stopTimer();
}

void AdvancedOverlayComponent::timerCallback()
{
    advanceFades (juce::Time::getMillisecondCounter());
}

//==============================================================================
void AdvancedOverlayComponent::resized()
{
    // The panel rectangle comes first because every other rectangle derives from it, and mouseDown
    // and paint read it as well.
    panelBounds = advancedDesign::panel (getWidth(), getHeight());

    juce::Label* labels[] = { &corrLabel, &sideMidLabel, &chunkLabel, &panLabel };
    juce::Slider* sliders[] = { &corrSlider, &sideMidSlider, &chunkSlider, &panSlider };
    for (int k = 0; k < numSliders; ++k)
    {
        labels[k]->setBounds (advancedDesign::sliderName (panelBounds, k));
        sliders[k]->setBounds (advancedDesign::slider (panelBounds, k));
        // Placed from the slider's bounds just set, so this line must follow the slider's
        // setBounds.
        valueLabels[(size_t) k].setBounds (advancedDesign::valueLabel (sliders[k]->getBounds(), k));
    }

    // Screen order, top to bottom, differs from member order.
    const std::pair<juce::ToggleButton*, HoverToggleLabel*> rows[] = {
        { &appendMono, &appendMonoCaption },
        { &joinLRMonoPairs, &joinLRMonoPairsCaption },
        { &stripSilentStereoSide, &stripSilentStereoSideCaption },
        { &detectDupEmpty, &detectDupEmptyCaption },
        { &detectClipped, &detectClippedCaption },
        { &includeSubfolders, &includeSubfoldersCaption },
        { &preserveOriginalFormat, &preserveOriginalFormatCaption },
    };
    // The row index is the screen position handed to the layout.
    for (int row = 0; row < (int) std::size (rows); ++row)
    {
        rows[row].first->setBounds (advancedDesign::switchToggle (panelBounds, row));
        rows[row].second->setBounds (advancedDesign::switchCaption (panelBounds, row));
    }

    closeButton.setBounds (advancedDesign::closeButton (panelBounds));
    versionLabel.setBounds (advancedDesign::versionLabel (panelBounds));
}

void AdvancedOverlayComponent::paint (juce::Graphics& g)
{
    // Dims the whole overlay area behind the panel with translucent black.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));

    // The shadows take the scrim's black as their fill.
    paintShadowedPanel (g, standardPanelStyle, panelBounds.toFloat());

    g.setColour (juce::Colours::white);
    g.setFont (montserratBold (metrics::titleTextHeight));
    // Only the title is drawn here; the controls are child components painted over the panel.
    g.drawText ("ADVANCED", advancedDesign::title (panelBounds), juce::Justification::centred, true);
}
