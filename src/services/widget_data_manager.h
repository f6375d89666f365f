#pragma once
// The start-up step of a lock-screen panel, which this desktop application does not offer.

class WidgetDataManager {
public:
    // Only notes on the console that the panel is disabled.
    static void initialize();
};
