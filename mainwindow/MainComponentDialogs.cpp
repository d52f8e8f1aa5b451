// The embedded dialog stack that the window holds: what the window and its tests read of it, and
// what is left open when the window goes.

#include "mainwindow/MainComponent.h"

//==============================================================================
TamDialog::DialogStack& MainComponent::getDialogStack() noexcept
{
    return dialogStack;
}

int MainComponent::getNumDialogHosts() const noexcept
{
    return dialogStack.getNumHosts();
}

TamDialog::EmbeddedDialogHost* MainComponent::getDialogHost (int index) const noexcept
{
    return dialogStack.getHost (index);
}

juce::Component* MainComponent::getTopDialogHost() const noexcept
{
    return dialogStack.getTopHost();
}

int MainComponent::getNumDialogContents() const noexcept
{
    return dialogStack.getNumContents();
}

void MainComponent::destroyOpenDialogs()
{
    dialogStack.destroyAll();
}
