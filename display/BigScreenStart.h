#pragma once
#include <QString>

class PromptService;
class QLockFile;

// The lock that keeps one big screen per user session.
QString BigScreenLockPath();
// Takes the lock; false while another copy holds it.
bool TakeBigScreenLock(QLockFile& lock);
// Program block: a second copy shows its box and ends; otherwise the window runs.
// Its boxes go through prompt.
int RunBigScreenProgram(PromptService& prompt);
