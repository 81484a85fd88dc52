#pragma once
// Loads a list of objects in the background (resource and bundle requests): they are read on the loading
// thread and registered and awakened on the main thread a few at a time.
#include "Persistence/Loading/AsyncOperation.h"
#include "Persistence/Loading/IntegrationQueues.h"
#include <vector>

class LoadObjectsOperation : public AsyncOperation
{
public:
    explicit LoadObjectsOperation(std::vector<int32_t> instanceIDs) : m_InstanceIDs(std::move(instanceIDs)) {}

    void Perform() override;
    bool CanIntegrate(float budgetMilliseconds) override;
    void IntegrateMainThread() override;

    const std::vector<int32_t>& GetInstanceIDs() const { return m_InstanceIDs; }

protected:
    ~LoadObjectsOperation() override = default;

private:
    std::vector<int32_t> m_InstanceIDs;
    IntegrationQueues m_Queues;
};
