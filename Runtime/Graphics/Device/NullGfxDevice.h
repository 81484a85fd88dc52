#pragma once
// The device used without graphics ("nographics"): fixed capabilities, every operation does nothing.
#include "Graphics/Device/GfxDevice.h"

class NullGfxDevice : public GfxDevice
{
public:
    NullGfxDevice();

    bool IsValidState() const override { return true; }
    bool HandleInvalidState() override { return true; }
    void PresentFrame() override {}

    // Fills the process-wide caps with the null device's values and prints them.
    static void FillCaps(GraphicsCaps& caps);
};
