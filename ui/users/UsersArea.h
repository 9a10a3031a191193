#pragma once
class TMainForm;
class TDepartmentsPage;
class TUsersPage;

struct TUsersArea {
    TDepartmentsPage* departments;
    TUsersPage* users;
};

// Hangs the departments and users pages on the main window.
TUsersArea InstallUsersArea(TMainForm* main);
