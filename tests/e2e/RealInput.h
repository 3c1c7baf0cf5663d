// Real keyboard and mouse input for tests and benchmarks: events made by the X
// server itself (XTest), on a connection of their own, at the moments asked
// for, as a keyboard or a barcode scanner would send them. Nothing here waits:
// the server spaces the events while the caller's main loop runs.
#pragma once

#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace kelvarin::testing {

class RealInput {
  public:
    // Opens the display named by $DISPLAY; Ok() says whether it could.
    RealInput();
    ~RealInput();
    RealInput(const RealInput&) = delete;
    RealInput& operator=(const RealInput&) = delete;

    // Whether the display is open and offers XTest.
    bool Ok() const { return m_display != nullptr; }

    // Queues text (printable ASCII) typed one key every msPerKey ms, the
    // first msPerKey ms after what was queued before.
    void Type(const std::string& text, unsigned msPerKey);
    // Queues a chord msBefore ms after what was queued before: the keys (X
    // keysym names, e.g. {"Control_L", "s"}) pressed in order, then released.
    void Chord(const std::vector<std::string>& keys, unsigned msBefore = 0);
    // Queues a click of the first button at a point of the screen.
    void Click(int x, int y);
    // Hands everything queued to the server.
    void Flush();

  private:
    void Key(unsigned keycode, bool press, unsigned long delayMs);

    Display* m_display = nullptr;
};

}  // namespace kelvarin::testing
