// X events that Xlib has already read into its own queue (as it does during any round trip, and
// during JUCE's painting) wake nothing in JUCE's loop: the pump must hand them on, and only them.
// A real server, a real window and a click sent through the server; the click is pulled into
// Xlib's queue by a round trip before the loop runs, so that only the pump can deliver it.

#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/gui/support/MouseDriving.h"
#include "uikit/QueuedXEventsPump.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Last: it brings Xlib's macros.
#include "tests/gui/support/ServerClicks.h"

namespace
{
const bool standalone = mouseDriving::runAsStandaloneApplication();

/** A window that counts the presses and releases that reach it. */
struct ClickTarget : public juce::Component
{
    ClickTarget()
    {
        setBounds (0, 0, 240, 120);
        addToDesktop (0);
        setVisible (true);
    }

    ~ClickTarget() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::darkgrey);
        ++paints;
    }
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    void mouseUp (const juce::MouseEvent&) override { ++ups; }

    int paints = 0, downs = 0, ups = 0;
};

using serverClicks::anyReadable;

bool pumpUntil (const std::function<bool()>& done)
{
    // Only a hang reaches this deadline.
    return mouseDriving::pumpUntil (done, 30000);
}

struct QueuedXEvents : public ::testing::Test
{
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no X display";

        window = std::make_unique<ClickTarget>();
        ASSERT_TRUE (pumpUntil ([&]
                                { return window->paints > 0; }));
        ASSERT_TRUE (sender.isConnected());

        connections = QueuedXEventsPump::findXConnections();
        ASSERT_FALSE (connections.empty()) << "JUCE's connection to the server is not among the loop's descriptors";
    }

    /** Sends a click and lets JUCE's connection read it into Xlib's queue without handling it: the
        connection's descriptor is then empty and the loop's poll never wakes for it.
    */
    void queueAClickUnread()
    {
        const int downsBefore = window->downs;
        sender.click (*window, { 60, 40 });

        // Every round trip reads all that has arrived; repeated while more arrives.
        for (int i = 0; i < 100 && anyReadable (connections, 0); ++i)
            juce::Desktop::getMousePosition();

        ASSERT_FALSE (anyReadable (connections, 0)) << "more X traffic keeps arriving";
        EXPECT_EQ (window->downs, downsBefore);
    }

    std::vector<int> connections;
    serverClicks::ClickSender sender;
    std::unique_ptr<ClickTarget> window;
};
}   // namespace

TEST_F (QueuedXEvents, AtTheWindowsFramesOnlyWhatWaitsInXlibsQueueIsServed)
{
    QueuedXEventsPump pump (*window);

    // The window's own frames, counted beside the pump's.
    int frames = 0;
    juce::VBlankAttachment frameCounter (window.get(), [&]
                                         { ++frames; });

    // An idle window: the frames come, but nothing waits in Xlib's queue, so nothing is served.
    pump.serveNow();
    const int servedWhenIdle = pump.timesServed();
    ASSERT_TRUE (pumpUntil ([&]
                            { return frames >= 30; }));
    EXPECT_LT (pump.timesServed() - servedWhenIdle, frames / 2) << "served at " << pump.timesServed() - servedWhenIdle << " of " << frames << " idle frames";

    // Twice: the pump keeps serving after it has handed events on once.
    for (int clicks = 1; clicks <= 2; ++clicks)
    {
        const int served = pump.timesServed();
        queueAClickUnread();
        EXPECT_TRUE (pumpUntil ([&]
                                { return window->downs == clicks && window->ups == clicks; }))
            << "presses " << window->downs << ", releases " << window->ups;
        EXPECT_GT (pump.timesServed(), served);
    }
}

TEST_F (QueuedXEvents, ServingHandsOnWhatXlibHoldsAndLeavesTheConnectionToTheLoop)
{
    QueuedXEventsPump pump (*window);

    // A posted message is not the pump's to run (JUCE's message queue is a socket pair, not a
    // connection to a server): it runs later, from the loop.
    bool messageRan = false;
    juce::MessageManager::callAsync ([&]
                                     { messageRan = true; });

    // Whatever the window's start left is handed on; then nothing waits, and nothing is served.
    pump.serveNow();
    EXPECT_EQ (pump.serveQueued(), 0);
    EXPECT_EQ (window->downs, 0);
    EXPECT_FALSE (messageRan);

    // A click already in Xlib's queue is handled by the call itself, without the loop.
    queueAClickUnread();
    EXPECT_GE (pump.serveQueued(), 1);
    EXPECT_EQ (window->downs, 1);
    EXPECT_EQ (window->ups, 1);
    EXPECT_FALSE (messageRan);

    // A click still on the connection is not the pump's: the loop's poll sees it. Serving it here
    // would cost a read of the connection at every frame.
    sender.click (*window, { 100, 60 });
    ASSERT_TRUE (anyReadable (connections, 30000));
    EXPECT_EQ (pump.serveQueued(), 0);
    EXPECT_EQ (window->downs, 1);
    EXPECT_TRUE (pumpUntil ([&]
                            { return window->downs == 2 && window->ups == 2; }));

    // Serving now, whatever waits, takes a click on the connection at once.
    sender.click (*window, { 120, 60 });
    ASSERT_TRUE (anyReadable (connections, 30000));
    EXPECT_GE (pump.serveNow(), 1);
    EXPECT_EQ (window->downs, 3);
    EXPECT_EQ (window->ups, 3);

    EXPECT_TRUE (pumpUntil ([&]
                            { return messageRan; }));
}

TEST_F (QueuedXEvents, AConnectionToAnotherServerIsNotServed)
{
    // A connection of the program's to some other server, watched by the loop: a stream socket
    // whose peer has a name, as an X connection's has. Only the loop's poll may run its callback.
    const int listener = socket (AF_UNIX, SOCK_STREAM, 0);
    const int client = socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE (listener, 0);
    ASSERT_GE (client, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // An abstract name (a leading NUL): nothing on disk.
    const auto name = std::string (1, '\0') + "trimwell-queued-x-events-" + std::to_string (getpid());
    std::copy (name.begin(), name.end(), address.sun_path);
    const auto length = (socklen_t) (offsetof (sockaddr_un, sun_path) + name.size());
    ASSERT_EQ (bind (listener, (sockaddr*) &address, length), 0);
    ASSERT_EQ (listen (listener, 1), 0);
    ASSERT_EQ (connect (client, (sockaddr*) &address, length), 0);

    int callbacks = 0;
    juce::LinuxEventLoop::registerFdCallback (client, [&] (int)
                                              { ++callbacks; });

    QueuedXEventsPump pump (*window);
    const auto served = QueuedXEventsPump::findXConnections();
    EXPECT_EQ (std::count (served.begin(), served.end(), client), 0);
    pump.serveNow();
    pump.serveQueued();
    int frames = 0;
    juce::VBlankAttachment frameCounter (window.get(), [&]
                                         { ++frames; });
    ASSERT_TRUE (pumpUntil ([&]
                            { return frames >= 10; }));
    EXPECT_EQ (callbacks, 0);

    juce::LinuxEventLoop::unregisterFdCallback (client);
    close (client);
    close (listener);
}
