// Keyboard and mouse state through DirectInput: polling, failed reads and the foreground rule.
#include "core/input_rig.h"

#include <gtest/gtest.h>

namespace {

TEST(DirectInput, EverythingIsIdleBeforeTheFirstPoll)
{
    InputRig rig;
    lvtest::PushWindowEvent(rig.app.getMainWnd(), lvtest::WindowEvent::FocusGained);
    BYTE all[256];
    std::fill(std::begin(all), std::end(all), BYTE{0xFF});
    lvtest::InjectKeyboardState(all);
    lvtest::InjectMouseButtons(all);
    rig.moveMouse(40, -30);

    for (int k = 0; k < 256; ++k) ASSERT_FALSE(rig.input->keyDown(static_cast<unsigned char>(k))) << k;
    for (int b = 0; b < 8; ++b) EXPECT_FALSE(rig.input->mouseButtonDown(b)) << b;
    EXPECT_EQ(rig.input->mouseDX(), 0.0f);
    EXPECT_EQ(rig.input->mouseDY(), 0.0f);
    EXPECT_EQ(rig.input->mouseDZ(), 0.0f);
}

TEST(DirectInput, PollReadsKeysAndTheMovementSinceThePreviousRead)
{
    InputRig rig;
    rig.activate();
    rig.hold({DIK_W, DIK_UP, 0xFF});
    rig.moveMouse(-5, 7);
    rig.moveMouse(-1, 2);
    lvtest::InjectMouseWheel(rig.app.getMainWnd(), -2);
    rig.input->poll();

    EXPECT_TRUE(rig.input->keyDown(DIK_W));
    EXPECT_FALSE(rig.input->keyDown(DIK_S));
    EXPECT_TRUE(rig.input->keyDown(DIK_UP));  // codes above 127 index the state like any other
    EXPECT_TRUE(rig.input->keyDown(0xFF));
    EXPECT_EQ(rig.input->mouseDX(), -6.0f);
    EXPECT_EQ(rig.input->mouseDY(), 9.0f);
    EXPECT_EQ(rig.input->mouseDZ(), -240.0f);

    // Queries between polls repeat the last answer; the next poll starts the movement afresh.
    EXPECT_EQ(rig.input->mouseDX(), -6.0f);
    rig.input->poll();
    EXPECT_EQ(rig.input->mouseDX(), 0.0f);
    EXPECT_EQ(rig.input->mouseDZ(), 0.0f);
    EXPECT_TRUE(rig.input->keyDown(DIK_W));
}

TEST(DirectInput, OnlyTheHighBitMeansDown)
{
    InputRig rig;
    rig.activate();
    struct { BYTE value; bool down; } cases[] = {{0x00, false}, {0x7F, false}, {0x01, false},
                                                 {0x80, true},  {0x81, true},  {0xFF, true}};
    BYTE keys[256] = {}, buttons[8] = {};
    for (size_t i = 0; i < std::size(cases); ++i) {
        keys[DIK_A + i] = cases[i].value;
        buttons[i] = cases[i].value;
    }
    lvtest::InjectKeyboardState(keys);
    lvtest::InjectMouseButtons(buttons);
    rig.input->poll();
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(rig.input->keyDown(static_cast<unsigned char>(DIK_A + i)), cases[i].down) << int(cases[i].value);
        EXPECT_EQ(rig.input->mouseButtonDown(static_cast<int>(i)), cases[i].down) << int(cases[i].value);
    }
}

TEST(DirectInput, FailedReadIdlesOnlyThatDeviceForOneFrame)
{
    InputRig rig;
    rig.activate();
    rig.hold({DIK_D});
    BYTE buttons[8] = {0x80};
    lvtest::InjectMouseButtons(buttons);

    const GUID* devices[] = {&GUID_SysKeyboard, &GUID_SysMouse};
    for (const GUID* failing : devices) {
        bool keyboardFails = *failing == GUID_SysKeyboard;
        SCOPED_TRACE(keyboardFails ? "keyboard" : "mouse");
        lvtest::FailNextDeviceStateRead(*failing);
        rig.moveMouse(12, -4);
        rig.input->poll();
        EXPECT_EQ(rig.input->keyDown(DIK_D), !keyboardFails);
        EXPECT_EQ(rig.input->mouseButtonDown(0), keyboardFails);
        EXPECT_EQ(rig.input->mouseDX(), keyboardFails ? 12.0f : 0.0f);
        EXPECT_EQ(rig.input->mouseDY(), keyboardFails ? -4.0f : 0.0f);

        // The failed poll asked for the device again, so the next one reads it.
        rig.moveMouse(3, 1);
        rig.input->poll();
        EXPECT_TRUE(rig.input->keyDown(DIK_D));
        EXPECT_TRUE(rig.input->mouseButtonDown(0));
        EXPECT_EQ(rig.input->mouseDX(), 3.0f);
        EXPECT_EQ(rig.input->mouseDY(), 1.0f);
    }
}

TEST(DirectInput, DevicesWorkOnlyWhileTheWindowIsInFront)
{
    InputRig rig;
    HWND wnd = rig.app.getMainWnd();
    rig.hold({DIK_S});

    // Behind another window: nothing is read and nothing accumulates.
    lvtest::PushWindowEvent(wnd, lvtest::WindowEvent::FocusLost);
    rig.moveMouse(9, 9);
    rig.input->poll();
    EXPECT_FALSE(rig.input->keyDown(DIK_S));
    EXPECT_EQ(rig.input->mouseDX(), 0.0f);

    rig.activate();  // acquires on this poll
    rig.moveMouse(2, 0);
    rig.input->poll();
    EXPECT_TRUE(rig.input->keyDown(DIK_S));
    EXPECT_EQ(rig.input->mouseDX(), 2.0f);

    lvtest::PushWindowEvent(wnd, lvtest::WindowEvent::FocusLost);
    rig.moveMouse(50, 50);
    rig.input->poll();
    EXPECT_FALSE(rig.input->keyDown(DIK_S));
    EXPECT_EQ(rig.input->mouseDX(), 0.0f);
    rig.input->poll();
    EXPECT_FALSE(rig.input->keyDown(DIK_S));

    lvtest::PushWindowEvent(wnd, lvtest::WindowEvent::FocusGained);
    rig.input->poll();  // reacquires
    rig.moveMouse(-1, 0);
    rig.input->poll();
    EXPECT_TRUE(rig.input->keyDown(DIK_S));
    EXPECT_EQ(rig.input->mouseDX(), -1.0f);  // movement made behind the window is not delivered
}

}  // namespace
