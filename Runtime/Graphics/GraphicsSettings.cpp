/*
 * Serializes the graphics settings: first the base manager's fields, then the shader settings,
 * whose single bool is followed by Align.
 */
#include "Graphics/GraphicsSettings.h"

template <class TransferFunction> void PlatformShaderSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(useScreenSpaceShadows, "useScreenSpaceShadows");
    transfer.Align();
}

template <class TransferFunction> void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_ShaderSettings, "m_ShaderSettings");
}

PLORN_IMPLEMENT_OBJECT(GraphicsSettings)
PLORN_IMPLEMENT_SERIALIZE(GraphicsSettings)
