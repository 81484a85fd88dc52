#pragma once
// The global operators new and delete of the whole program are routed to the memory manager with label
// NewDelete. Builds with AddressSanitizer or ThreadSanitizer leave them to the sanitizer's runtime, so that
// it keeps checking every C++ allocation.

// True when this build routes the global operators to the memory manager.
bool GlobalNewDeleteRoutedToMemoryManager();
