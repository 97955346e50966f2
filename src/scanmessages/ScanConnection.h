#pragma once

/** What both ends of the scanner connection must agree on beyond the messages themselves. */
namespace ScanConnection
{
/** The command-line token the application starts the helper with ("--tonariumpluginscan:<pipe>"). */
constexpr const char* kCommandLineId = "tonariumpluginscan";

/** Either side counts the other as gone after this long without a ping. */
constexpr int kPingTimeoutMs = 8000;
} // namespace ScanConnection
