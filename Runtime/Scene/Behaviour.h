#pragma once
// A component that can be enabled and disabled.
#include "Scene/Component.h"

class Behaviour : public Component
{
    PLORN_DECLARE_OBJECT(Behaviour, 8, Component)
    PLORN_DECLARE_SERIALIZE(Behaviour)
public:
    Behaviour(MemoryLabel label, CreationMode mode) : Component(label, mode) {}

    bool GetEnabled() const { return m_Enabled != 0; }

protected:
    uint8_t m_Enabled = 1;
};
