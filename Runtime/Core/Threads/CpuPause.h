#pragma once
// One pause instruction for spin-wait loops.

inline void CpuPause()
{
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
