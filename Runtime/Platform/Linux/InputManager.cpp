/*
 * Serializes the virtual input setup: the manager writes its base fields and its axis list, and
 * each axis writes its names and buttons, its tuning values and flags, then type, axis and
 * joystick number.
 */
#include "Platform/Linux/InputManager.h"

template <class TransferFunction> void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    transfer.Transfer(negativeButton, "negativeButton");
    transfer.Transfer(positiveButton, "positiveButton");
    transfer.Transfer(altNegativeButton, "altNegativeButton");
    transfer.Transfer(altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity");
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    transfer.Align();
    transfer.Transfer(type, "type");
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
}

template <class TransferFunction> void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Only the axes are stored; m_QuitRequested and each axis's value and rawValue are not
    // transferred and keep their run-time contents.
    transfer.Transfer(m_Axes, "m_Axes");
}

PLORN_IMPLEMENT_OBJECT(InputManager)
PLORN_IMPLEMENT_SERIALIZE(InputManager)
