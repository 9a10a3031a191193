#pragma once
#include <span>

// The numbered messages: each number with its Chinese fallback and the
// files that pass it. A number several dialogs share has one English text.
struct TMessageNumber {
    int number;
    const char* fallback;
    const char* callSites; // blank-separated source files; nullptr while no dialog passes it
};

std::span<const TMessageNumber> MessageNumbers();
