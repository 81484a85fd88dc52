#pragma once
// The project's virtual input axes and buttons (the global manager of slot 1). This file holds the
// serialized axis list and the quit-request flag; the device state the axes read grows beside it.
#include "Core/Managers/ManagerSlots.h"
#include "Serialization/BaseObjects/GameManager.h"
#include <string>
#include <vector>

struct InputAxis
{
    PLORN_DECLARE_SERIALIZE_STRUCT(InputAxis)

    std::string m_Name; // several axes may share a name
    std::string descriptiveName;
    std::string descriptiveNegativeName;
    std::string negativeButton;
    std::string positiveButton;
    std::string altNegativeButton;
    std::string altPositiveButton;
    float gravity = 0.0f;     // return-to-zero speed per second
    float dead = 0.001f;      // joystick dead zone
    float sensitivity = 0.1f; // speed per second (keys) or multiplier (mouse, joystick)
    bool snap = false;        // reversing direction jumps to 0 first
    bool invert = false;
    int32_t type = 0;   // 0 key or mouse button, 1 mouse movement, 2 joystick axis
    int32_t axis = 0;   // mouse: 0 x, 1 y, 2 vertical scroll, 3 horizontal scroll; joystick: 0..27
    int32_t joyNum = 0; // 0 any joystick, N the N-th

    // Run-time state, not serialized.
    float value = 0.0f;
    float rawValue = 0.0f;
};

class InputManager : public GlobalGameManager
{
    PLORN_DECLARE_OBJECT(InputManager, 13, GlobalGameManager)
    PLORN_DECLARE_SERIALIZE(InputManager)
public:
    InputManager(MemoryLabel label, CreationMode mode) : GlobalGameManager(label, mode) {}

    const std::vector<InputAxis>& GetAxes() const { return m_Axes; }
    std::vector<InputAxis>& GetAxes() { return m_Axes; }

    // Set by a script quit request and by the quit protocol; a script may clear it to cancel.
    bool GetQuitRequested() const { return m_QuitRequested; }
    void SetQuitRequested(bool value) { m_QuitRequested = value; }

    std::vector<InputAxis> m_Axes;
    bool m_QuitRequested = false;
};

inline InputManager* GetInputManager()
{
    return static_cast<InputManager*>(GetGlobalManager(kInputManagerSlot));
}
