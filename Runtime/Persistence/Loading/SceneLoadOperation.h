#pragma once
// Loads one scene: its shared assets and level file are read on the loading thread; the scene's own
// objects wait in awake queues (not registered) until the main thread activates the scene, which replaces
// the world (single and start-up loads) or adds to it (additive loads).
#include "Persistence/AwakeQueues.h"
#include "Persistence/Loading/AsyncOperation.h"
#include "Persistence/Loading/IntegrationQueues.h"
#include "Persistence/Loading/SceneRecord.h"
#include <atomic>
#include <memory>

class SceneLoadOperation : public AsyncOperation
{
public:
    SceneLoadOperation(std::shared_ptr<SceneRecord> scene, int32_t loadMode, bool mustCompleteNextFrame);

    void Perform() override;
    // Integrates the assets a slice at a time; once they are all in, answers false one more time so that
    // the scene activates on the next call at the earliest.
    bool CanIntegrate(float budgetMilliseconds) override;
    void IntegrateMainThread() override;
    bool MustCompleteNextFrame() const override { return m_MustCompleteNextFrame; }
    bool GetAllowSceneActivation() const override { return m_AllowSceneActivation.load(); }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation.store(allow); }

    const std::shared_ptr<SceneRecord>& GetScene() const { return m_Scene; }
    int32_t GetLoadMode() const { return m_LoadMode; }
    const AwakeQueues& GetAwakeQueues() const { return m_AwakeQueues; }

protected:
    // Objects still waiting in the awake queues (the operation was cancelled) are destroyed.
    ~SceneLoadOperation() override;

private:
    std::vector<int32_t> ReadPreloadData();
    void ListLevelObjects(std::vector<int64_t>& listed, std::vector<int64_t>& sceneObjects);

    std::shared_ptr<SceneRecord> m_Scene;
    AwakeQueues m_AwakeQueues;
    int32_t m_LoadMode;
    std::atomic<bool> m_AllowSceneActivation{true};
    bool m_MustCompleteNextFrame;
    bool m_OneMoreFrame = false;
    IntegrationQueues m_Queues;
};
