#pragma once
// Process-wide free lists of job nodes and of group queue nodes (each still holding its JobGroup), shared by
// every job queue. Nodes come from them first and from the allocator (label Thread) only when they are
// empty; they go back to the allocator when the last live queue stops, since until then another queue may
// be in the middle of a pop that still reads them.
#include "Core/Jobs/JobGroup.h"

JobNode* AllocateJobNode();
void FreeJobNode(JobNode* node);

// A group with its queue node; its tag T (even) is kept from its previous use.
JobGroup* AllocateJobGroup();
void FreeJobGroup(JobGroup* group);

// A queue node that is not tied to a group (the dummy nodes of the queues).
AtomicQueueNode* AllocateQueueNode();
void DeleteQueueNode(AtomicQueueNode* node);

// Every queue registers while it lives; the free lists are emptied when the last one unregisters.
void RegisterJobQueueUser();
void UnregisterJobQueueUser();

// Nodes currently held by the free lists (for tests).
size_t CountFreeJobNodes();
size_t CountFreeJobGroups();
