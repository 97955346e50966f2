#pragma once

/** PipeWire's pod builders are C macros, built of statement expressions and compound literals:
    code that uses them sits between these two, which silence the warnings about those two
    extensions there and nowhere else. */
#if defined(__clang__)
#define TONARIUM_PIPEWIRE_MACROS_BEGIN \
    _Pragma ("clang diagnostic push") _Pragma ("clang diagnostic ignored \"-Wgnu-statement-expression\"") _Pragma ("clang diagnostic ignored \"-Wc99-extensions\"")
#define TONARIUM_PIPEWIRE_MACROS_END _Pragma ("clang diagnostic pop")
#else
#define TONARIUM_PIPEWIRE_MACROS_BEGIN
#define TONARIUM_PIPEWIRE_MACROS_END
#endif
