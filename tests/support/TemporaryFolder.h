#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

/** Makes a new folder, prefix followed by six random characters, in TMPDIR (or /tmp), with
    mkdtemp: a name merely unused there could be taken by a test starting beside this one at the
    same moment. Its path, or empty when it could not be made. */
inline std::string makeTemporaryFolder (const char* prefix)
{
    const char* base = std::getenv ("TMPDIR");
    std::string pattern = std::string (base != nullptr && *base != 0 ? base : "/tmp") + "/" + prefix + "XXXXXX";
    return ::mkdtemp (pattern.data()) != nullptr ? pattern : std::string();
}
