/*
 * Routes the quit flag to the input manager whenever GetInputManager returns one, and to a
 * file-local flag otherwise; a value set while no manager exists stays in that flag.
 */
#include "Player/Startup/QuitRequest.h"

#include "Platform/Linux/InputManager.h"

namespace
{
bool gQuitRequestedWithoutInputManager = false;
}

bool IsQuitRequested()
{
    if (InputManager* input = GetInputManager())
        return input->GetQuitRequested();
    return gQuitRequestedWithoutInputManager;
}

void SetQuitRequested(bool requested)
{
    if (InputManager* input = GetInputManager())
        input->SetQuitRequested(requested);
    else
        gQuitRequestedWithoutInputManager = requested;
}
