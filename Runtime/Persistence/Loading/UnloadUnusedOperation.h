#pragma once
// Runs behind a single scene load: closes the serialized files nothing uses any more (loading thread), then
// collects the unreferenced objects (main thread, through SceneLoadingHooks::unloadUnusedObjects). The
// loading thread waits until it has been integrated.
#include "Persistence/Loading/AsyncOperation.h"

class UnloadUnusedOperation : public AsyncOperation
{
public:
    // mode is passed to the collection as includeScriptReferences.
    explicit UnloadUnusedOperation(int32_t mode) : m_Mode(mode) {}

    void Perform() override;
    bool LoaderMayContinue() const override { return false; }
    void IntegrateMainThread() override;
    int32_t GetMode() const { return m_Mode; }

protected:
    ~UnloadUnusedOperation() override = default;

private:
    int32_t m_Mode;
};
