// The program's objects made as the entry function makes them, for tests of the demo scene.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include <d3d9_testing.h>
#include <dinput_testing.h>

#include "app/d3dapp.h"
#include "camera/camera.h"
#include "input/directinput.h"
#include "scene/main.h"

class DemoTest : public ::testing::Test {
protected:
    // The camera, the demo and the input object in the entry function's order, each published
    // through its global; files are read from the working directory.
    void build()
    {
        camera = std::make_unique<Camera>();
        gCamera = camera.get();
        app = std::make_unique<WaterDemo>(GetModuleHandle(nullptr), "Lagoonview", D3DDEVTYPE_HAL,
                                          D3DCREATE_HARDWARE_VERTEXPROCESSING);
        gd3dApp = app.get();
        input = std::make_unique<DirectInput>(DISCL_NONEXCLUSIVE | DISCL_FOREGROUND,
                                              DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
        gDInput = input.get();
    }

    // Makes a temporary asset folder holding links to every generated asset but `leaveOut`, and
    // makes it the working directory; TearDown removes it.
    void useAssetCopy(const std::string& leaveOut = "")
    {
        char pattern[] = "/tmp/lv_assets_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        assetDir = pattern;
        for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(LV_ASSET_DIR))
            if (e.path().filename() != leaveOut)
                std::filesystem::create_symlink(e.path(), assetDir / e.path().filename());
        ASSERT_EQ(chdir(assetDir.c_str()), 0);
    }

    // Releases them in the reverse order and leaves the process as a fresh one finds it, so that
    // the next test in the same process builds its own: no global left pointing at a released
    // object, no window, no registered window class, no message left queued and no
    // test control left set.
    void TearDown() override
    {
        HWND window = app ? app->getMainWnd() : nullptr;
        gDInput = nullptr;
        input.reset();
        gd3dApp = nullptr;
        app.reset();
        gCamera = nullptr;
        camera.reset();
        if (window) DestroyWindow(window);
        UnregisterClass("D3DWndClassName", GetModuleHandle(nullptr));
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        }
        lvtest::ResetTestControls();
        lvtest::InjectKeyboardState(nullptr);
        if (!assetDir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(assetDir, ignored);
        }
    }

    std::filesystem::path assetDir;
    std::unique_ptr<Camera> camera;
    std::unique_ptr<WaterDemo> app;
    std::unique_ptr<DirectInput> input;
};
