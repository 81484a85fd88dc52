/*
 * Serializes the player settings, with the supported aspect ratios as a nested struct whose flags
 * use the ratio names as keys; the field order and names in both Transfer functions are the layout
 * of the stored data.
 */
#include "Player/Managers/PlayerSettings.h"

template <class TransferFunction> void AspectRatioFlags::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(aspect4by3, "4:3");
    transfer.Transfer(aspect5by4, "5:4");
    transfer.Transfer(aspect16by10, "16:10");
    transfer.Transfer(aspect16by9, "16:9");
    transfer.Transfer(others, "Others");
    // Aligns after the five one-byte flags, so the struct ends on a boundary before the field that
    // follows it.
    transfer.Align();
}

template <class TransferFunction> void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(companyName, "companyName");
    transfer.Transfer(productName, "productName");
    transfer.Transfer(defaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(defaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(defaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(defaultIsNativeResolution, "defaultIsNativeResolution");
    transfer.Transfer(runInBackground, "runInBackground");
    transfer.Transfer(forceSingleInstance, "forceSingleInstance");
    transfer.Transfer(resizableWindow, "resizableWindow");
    transfer.Transfer(usePlayerLog, "usePlayerLog");
    // Align comes after each run of bool fields, before the next int32 field is read or written.
    transfer.Align();
    transfer.Transfer(displayResolutionDialog, "displayResolutionDialog");
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Transfer(m_Stereoscopic3D, "m_Stereoscopic3D");
    transfer.Align();
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
}

PLORN_IMPLEMENT_OBJECT(PlayerSettings)
PLORN_IMPLEMENT_SERIALIZE(PlayerSettings)
