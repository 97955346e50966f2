#pragma once

#include <csignal>
#include <sys/resource.h>

/** While it lives, no file this process writes grows past `bytes` (RLIMIT_FSIZE): a write that
    would cross the limit writes up to it and the next one fails with EFBIG, as writes fail on a
    full disk. SIGXFSZ, which would end the process, is ignored meanwhile. Every thread of the
    process is held to it, so a test keeps its log in memory (CapturedLog) while one lives. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &previous);
        struct sigaction ignore
        {
        };
        ignore.sa_handler = SIG_IGN;
        ::sigaction (SIGXFSZ, &ignore, &previousAction);
        const rlimit limited { bytes, previous.rlim_max };
        applied = ::setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }

    ~ScopedFileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        ::sigaction (SIGXFSZ, &previousAction, nullptr);
    }

    /** False when the limit could not be set: a test then cannot show a cut write. */
    bool wasApplied() const { return applied; }

private:
    rlimit previous {};
    struct sigaction previousAction
    {
    };
    bool applied = false;

    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;
};
