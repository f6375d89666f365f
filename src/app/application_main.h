#pragma once
// The application's start once its QApplication exists: shell, log, services, root window and
// tray, then the event loop. main() calls it; the start-up benchmark runs the same path.

class GuardedApplication;

int runApplication(GuardedApplication& app);
