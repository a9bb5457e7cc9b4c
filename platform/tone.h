// A tone of a given pitch and length on the default audio output, played
// synchronously: the call returns when the tone has ended. A machine
// without an audio output (a server, a headless test run) stays silent and
// the call returns at once.
#pragma once

#include <functional>
#include <vector>

namespace stelk {

void playtone(int frequency, int milliseconds);

// The tone's waveform: a sine of the given frequency, milliseconds long at
// rate samples per second, as values in [-1, 1]; its first and last two
// milliseconds fade in and out so that the speaker does not click.
std::vector<float> tonesamples(int frequency, int milliseconds, int rate);

// Replaces playing by a function that receives each request (an empty hook
// restores playing); returns the previous hook. Tests record the tones so.
using ToneHook = std::function<void(int frequency, int milliseconds)>;
ToneHook setToneHook(ToneHook hook);

}  // namespace stelk
