#pragma once
// The application's look and language: title, font, colours from the brand seed, Chinese
// texts for Qt's own dialogs.

class QApplication;

void applyApplicationShell(QApplication& app);
