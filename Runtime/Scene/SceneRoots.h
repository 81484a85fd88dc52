#pragma once
// The root transforms of one scene, in the order they became roots. The scene loader owns one per scene and
// names the current one; transforms join and leave through Transform's root-list operations.
class Transform;

class SceneRoots
{
public:
    SceneRoots() = default;
    SceneRoots(const SceneRoots&) = delete;
    SceneRoots& operator=(const SceneRoots&) = delete;
    ~SceneRoots();

    Transform* First() const { return m_First; }
    int Count() const { return m_Count; }

private:
    friend class Transform;
    Transform* m_First = nullptr;
    Transform* m_Last = nullptr;
    int m_Count = 0;
};

// The scene new root transforms join; null when no scene exists.
SceneRoots* GetCurrentSceneRoots();
void SetCurrentSceneRoots(SceneRoots* roots);
