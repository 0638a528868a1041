// The program's objects made as the entry function makes them, for tests of the demo scene.
#pragma once

#include <gtest/gtest.h>

#include <memory>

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

    // Releases them in the reverse order.
    void TearDown() override
    {
        input.reset();
        app.reset();
        camera.reset();
    }

    std::unique_ptr<Camera> camera;
    std::unique_ptr<WaterDemo> app;
    std::unique_ptr<DirectInput> input;
};
