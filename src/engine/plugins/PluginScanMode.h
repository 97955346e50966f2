#pragma once

/** How a plug-in scan treats what an earlier scan found. */
enum class PluginScanMode
{
    Fast = 0,    // skips the files that took a scan down
    Thorough = 1 // tries those files again
};
