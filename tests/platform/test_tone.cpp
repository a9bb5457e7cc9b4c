// The tone output: the waveform has the asked pitch and length, and playing
// returns on a machine with or without an audio output.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/tone.h"

using namespace stelk;

TEST(Tone, TheWaveHasThePitchAndLengthAsked) {
    for (int hz : {440, 466, 880, 4186}) {
        const std::vector<float> w = tonesamples(hz, 130, 48000);
        ASSERT_EQ(w.size(), 6240u);  // 130 ms at 48 kHz
        // Upward zero crossings count the periods.
        int up = 0;
        for (std::size_t i = 1; i < w.size(); ++i) up += w[i - 1] < 0 && w[i] >= 0;
        EXPECT_NEAR(up, hz * 0.130, 1.5) << hz;
        float peak = 0;
        for (float v : w) peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.4f);
        EXPECT_LE(peak, 0.5f);
        // It fades in and out: no click at either end.
        EXPECT_EQ(w.front(), 0.0f);
        EXPECT_LT(std::fabs(w.back()), 0.01f);
    }
    EXPECT_TRUE(tonesamples(440, 0, 48000).empty());
}

TEST(Tone, RequestsReachTheHookAndPlayingReturns) {
    std::vector<std::pair<int, int>> heard;
    ToneHook old = setToneHook([&](int hz, int ms) { heard.push_back({hz, ms}); });
    playtone(466, 130);
    EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{466, 130}}));
    setToneHook(old);
    // Without the hook the tone goes to the audio output, if there is one;
    // either way the call comes back.
    playtone(440, 20);
}
