#pragma once
// Defines <name>_5, an exported function of this library that hands its arguments to the system ICU's <name>
// (the ICU headers rename <name> to the versioned entry point of the ICU the build found). The declaration
// from decltype makes the compiler refuse a forwarder whose parameters differ from ICU's own.

#define ENGINE_ICU_FORWARD(ret, name, params, args)                                                                    \
    extern "C" decltype(name) name##_5;                                                                                \
    extern "C" __attribute__((visibility("default"))) ret name##_5 params {                                            \
        return name args;                                                                                              \
    }
