// Construction, destruction and painting of the main window's content.

#include "mainwindow/MainComponent.h"

#include "uikit/SecureRestorableState.h"
#include "uikit/ComponentNames.h"
#include "uikit/ControlStyle.h"
#include "uikit/EmbeddedFonts.h"
#include "uikit/EmbeddedResources.h"
#include "uikit/OutlinedPanel.h"
#include "uikit/Palette.h"
#include "uikit/TamLookAndFeel.h"

using namespace Tamvox::ui;

namespace
{
juce::Image decode (EmbeddedData file)
{
    return juce::ImageCache::getFromMemory (file.data, (int) file.size);
}
}   // namespace

//==============================================================================
MainComponent::MainComponent()
{
    installSecureRestorableState();

    lookAndFeel = std::make_unique<TamLookAndFeel>();
    setLookAndFeel (lookAndFeel.get());

    mainBackgroundImage = decode (Tamvox::ui::mainBackgroundImage());
    splashImage = decode (Tamvox::ui::splashImage());
    startupSplash.picture = splashImage;

    // Children are added bottom-most first.
    startStopButton.setName (names::startStopButton);
    startStopButton.setButtonText ("START");
    showFolderButton.setName (names::showFolderButton);
    showFolderButton.setButtonText ("SHOW FOLDER");
    saveLogButton.setName (names::saveLogButton);
    saveLogButton.setButtonText ("SAVE LOG");
    setButtonStyle (startStopButton, ButtonStyle::outlined);
    setButtonStyle (showFolderButton, ButtonStyle::outlined);
    setButtonStyle (saveLogButton, ButtonStyle::quietFill);
    for (auto* b : { &startStopButton, &showFolderButton, &saveLogButton })
    {
        b->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        b->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        addAndMakeVisible (*b);
    }

    // SAVE LOG stays out of sight until the first preflight has finished.
    saveLogButton.onClick = [this]
    { saveTerminalLogAsTxt(); };
    saveLogButtonRevealed = false;
    saveLogFadeIn.reset();
    saveLogButton.setEnabled (false);
    saveLogButton.setAlpha (0.0f);
    saveLogButton.setVisible (false);

    headerAreaButton.setName (names::headerAreaButton);
    headerAreaButton.setButtonText ({});
    headerAreaButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (headerAreaButton);

    buildOptionControls();

    wordmarkImage = decode (Tamvox::ui::wordmarkImage());
    wordmarkAccentImage = decode (Tamvox::ui::wordmarkAccentImage());
    progressLogo.baseWordmark = wordmarkImage;
    progressLogo.accentWordmark = wordmarkAccentImage;
    addAndMakeVisible (progressLogo);

    statusLabel.setJustificationType (juce::Justification::centred);
    statusLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    statusLabel.setFont (montserratMedium (18.0f));
    statusLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (statusLabel);

    addAndMakeVisible (dropZone);

    buildAdvancedControls();

    terminal.setTerminalFont (makeTerminalFont());
    terminal.setBackgroundFill (juce::Colours::transparentBlack);
    addAndMakeVisible (terminal);

    // The splash covers the whole window while it runs; it is shown by the start-up sequence.
    addChildComponent (startupSplash);
    startupSplash.setBounds (getLocalBounds());

    buildClickFlashLayer();

    // Hover and flash follow the mouse over every nested child.
    addMouseListener (this, true);

    attachRunControls();

    loadSettings();

    setSize (designWidth, designHeight);

    showReadyState (RunScreen::noFolder);

    startStartupSequence();
}

MainComponent::~MainComponent()
{
    beginShutdown();
    saveSettings();
    stopWorkersForShutdown();

    // Open dialogs go without reporting a result.
    destroyOpenDialogs();

    setLookAndFeel (nullptr);
    lookAndFeel.reset();
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    if (mainBackgroundImage.isValid() && ! g.isClipEmpty())
        paintBackgroundPicture (g);

    auto drawPanel = [&g] (juce::Rectangle<int> bounds, juce::Colour outline)
    {
        if (bounds.getWidth() > 0 && bounds.getHeight() > 0)
            paintOutlinedPanel (g, bounds.toFloat(), juce::Colours::black, 0.0f, outline);
    };

    drawPanel (statusPanelBounds, accentColour);
    drawPanel (terminalPanelBounds, greyColour);
}

void MainComponent::paintBackgroundPicture (juce::Graphics& g)
{
    // Every repaint of a child (a log line, the progress) repaints the picture below it. Resampled
    // each time, a frame of log lines cost a transformed image fill of the whole terminal; so the
    // picture is resampled once per pixel scale (interface size, display scale) into the
    // window's own pixels, and repaints copy from it.
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::roundToInt ((float) getWidth() * pixelScale), h = juce::roundToInt ((float) getHeight() * pixelScale);
    if (w < 1 || h < 1)
        return;

    if (scaledBackground.getWidth() != w || scaledBackground.getHeight() != h)
    {
        scaledBackground = juce::Image (juce::Image::ARGB, w, h, true);
        juce::Graphics picture (scaledBackground);
        picture.fillAll (backgroundColour);
        picture.drawImageTransformed (mainBackgroundImage,
                                      juce::AffineTransform::scale ((float) w / (float) mainBackgroundImage.getWidth(),
                                                                    (float) h / (float) mainBackgroundImage.getHeight()));
    }

    // Back to the window's pixels: one pixel of the copy is one pixel on screen, a plain blit.
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::scale ((float) getWidth() / (float) w, (float) getHeight() / (float) h));
    g.drawImageAt (scaledBackground, 0, 0);
}
