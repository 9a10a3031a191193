#pragma once
class TMainForm;

// Binds automatic user adding (getting-started page and users page) and the
// users page's card loss, whose dialog the program block makes at start-up.
void InstallCardsArea(TMainForm* main);
