#pragma once
// Mapping of a message's mode bits to the type listeners see and to the printer channel. Both are first
// match in a fixed order; the two orders differ, so for example an exception prints on the error channel.
#include "Core/Log/LogMode.h"

LogType LogTypeForMode(uint32_t mode);
LogChannel LogChannelForMode(uint32_t mode);
