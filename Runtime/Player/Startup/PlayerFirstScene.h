#pragma once
// The first scene and the focus state the game starts with.

// Loads build scene 0 ("level0" with "sharedassets0.assets") synchronously as a single load, with the
// time reset first.
void PlayerLoadFirstScene();

// Delivers a focus change: "OnApplicationFocus" to every active game object when the build is newer than
// the engine version that introduced the message.
void DeliverApplicationFocus(bool focused);
