#pragma once

// Each fuzz target defines LLVMFuzzerTestOneInput. Under libFuzzer the fuzzer drives it; in the
// normal build ReplayMain.cpp runs it over the target's seeds and regression inputs.

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
