#pragma once
// Connects the frame loop's graphics steps to the current device.
void RegisterGfxDeviceServices();
