#include "uikit/MessageThreadGate.h"

bool MessageThreadGate::post (std::function<void()> call)
{
    // Held while posting: close() cannot return between the check and the post.
    const std::lock_guard<std::mutex> guard (lock);
    return open && juce::MessageManager::callAsync (std::move (call));
}

void MessageThreadGate::close()
{
    const std::lock_guard<std::mutex> guard (lock);
    open = false;
}
