// Saving the log view: SAVE LOG's reveal, the save chooser, and the file written through a temporary file.

#include "mainwindow/MainComponent.h"

#include "mainwindow/SavedLogFile.h"

//==============================================================================
void MainComponent::saveTerminalLogAsTxt()
{
    // The text as shown now: later lines arriving while the chooser is open are not saved.
    auto text = savedLogText (terminal.getLines());
    if (! text.containsNonWhitespaceChars())
        return;

    auto proposed = proposedSavedLogFile (targetFolder, juce::Time::getCurrentTime());
    logChooser = std::make_unique<LiteralFileChooser> ("Save log", proposed, "*.txt");

    logChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting,
                             [safe = juce::Component::SafePointer<MainComponent> (this), text] (const LiteralFileChooser& chooser)
                             {
                                 if (safe != nullptr)
                                     safe->writeSavedLog (chooser, text);
                             });
}

void MainComponent::writeSavedLog (const LiteralFileChooser& chooser, const juce::String& text)
{
    auto chosen = chooser.getResult();
    if (chosen == juce::File())
        return;

    saveLogAs (chosen, text);
}

void MainComponent::saveLogAs (const juce::File& chosen, const juce::String& text)
{
    auto target = savedLogFileFor (chosen);

    // The chooser asked about the name the user typed; ".txt" was added after that question, so a
    // file of the longer name would be replaced without a word. Ask now.
    if (target != chosen && target.exists())
    {
        TamDialog::Factory::showConfirm (this, "trimwell",
                                         "\"" + target.getFileName() + "\" already exists.\nDo you want to replace it?",
                                         "Replace", "Cancel",
                                         [safe = juce::Component::SafePointer<MainComponent> (this), target, text] (int result)
                                         {
                                             // Answered while the question is still on the stack:
                                             // the result dialog comes once it has gone.
                                             if (safe != nullptr && result == 1)
                                                 juce::MessageManager::callAsync ([safe, target, text]
                                                                                  {
                                                                                      if (safe != nullptr)
                                                                                          safe->writeLogAndReport (target, text); });
                                         });
        return;
    }

    writeLogAndReport (target, text);
}

void MainComponent::writeLogAndReport (const juce::File& target, const juce::String& text)
{
    auto saved = writeLogTextFile (target, text);
    TamDialog::Factory::showConfirm (this, "trimwell", saved ? "Log saved" : "Could not save log", "OK", {}, [] (int) {});
}

//==============================================================================
void MainComponent::revealSaveLogButton()
{
    if (saveLogButtonRevealed)
        return;

    saveLogButtonRevealed = true;
    saveLogButton.setEnabled (true);
    saveLogFadeIn.fadeIn (saveLogButton, juce::Time::getMillisecondCounter());
}
