#pragma once

class TMainForm;
class TfmAbout;

// Binds the tools and help entries of the system area and the console's
// LED settings entry to their dialogs (created on first use and kept).
void InstallSystemFeatures(TMainForm* main);

// The about box of the main window, created with it by the program block.
TfmAbout* CreateAboutBox(TMainForm* main);
