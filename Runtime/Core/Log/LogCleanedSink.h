#pragma once
// The "cleaned" log: files that receive the bare message texts only, without file, line or stack trace.
// The player installs one at start-up. At most kMaxCallback files.
#include <cstdio>

bool AddCleanedLogFile(FILE* file);
void RemoveCleanedLogFile(FILE* file);

// Writes one formatted text to every cleaned file and flushes each at once.
void PrintToCleanedLogFiles(const char* format, ...) __attribute__((format(printf, 1, 2)));
