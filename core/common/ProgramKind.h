#pragma once
#include <QString>

// Which program this process is; set once in main(). The editions share
// every library and differ only where the program kind is asked.
enum class ProgramKind {
    Management,        // KVR6100
    ManagementEnglish, // KVR6100EN
    DatabaseSetup,     // Sqalor
    BigScreen,         // Tavisto
    LedBoardTool,      // Lumaflo
};

void SetProgramKind(ProgramKind kind);
ProgramKind CurrentProgramKind();
inline bool IsEnglishEdition() { return CurrentProgramKind() == ProgramKind::ManagementEnglish; }
// The text of this edition: English in the English edition, else Chinese (both UTF-8).
QString EditionText(const char* chinese, const char* english);
