/*
 * Printf-style format strings and fixed names shared by the loading code, including the loader
 * thread's name that BackgroundLoader sets.
 */
#pragma once
// The texts that background and scene loading print and log.
namespace LoadingMessages
{
inline constexpr const char* kNegativePriority = "Priority can't be set to negative value";
// Takes one floating-point value, the time in milliseconds.
inline constexpr const char* kUnloadTime = "UnloadTime: %f ms\n";
// Takes the scene name, then its build index.
inline constexpr const char* kSceneNotInBuild =
    "Scene '%s' (%d) couldn't be loaded because it has not been added to the build settings or the "
    "AssetBundle "
    "has not been loaded.\nTo add a scene to the build settings use the menu File->Build Settings...";
// Takes the scene name, then its build index.
inline constexpr const char* kUnloadLastScene =
    "Unloading the last scene %s(build index: %d), is not supported. Please use "
    "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.";
inline constexpr const char* kDontDestroyOnLoadRootOnly =
    "DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.";
inline constexpr const char* kLevelWasLoadedMessage = "OnLevelWasLoaded";
inline constexpr const char* kLoaderThreadName = "PlornPreload";
inline constexpr const char* kAsyncReadThreadName = "AsyncReadManager";
} // namespace LoadingMessages
