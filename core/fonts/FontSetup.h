#pragma once

// Maps the font families the programs name ("宋体", "新宋体", "微软雅黑" and
// their Latin names) to the installed CJK font. Every program with a window
// calls it once after creating its application object.
void SetupFontSubstitutions();
