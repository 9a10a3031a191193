#pragma once

// Loads Qt's Chinese translation (qtbase_zh_CN) into the application once, so
// that standard buttons read "确定"/"取消". Whether it is loaded.
bool InstallChineseQtTranslation();
